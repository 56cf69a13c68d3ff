// The second application: it guesses the handles of the first one's states (the numbers just
// below its own) and tries to read, change, subscribe to and release them.
import { View, div } from "zoda";
import { InputState } from "dedo-rive";

export default class Guesser extends View {
  init(props, cx) {
    const own = InputState.new({}).__handle;
    const attempts = [];
    for (let guess = own - 3; guess < own; guess++) {
      attempts.push(() => __input_value(guess), () => __input_set_value(guess, "changed"),
                    () => __input_on(guess, "change", () => {}), () => __slider_value(guess),
                    () => __slider_set_value(guess, [0]), () => __focus_focus(guess), () => __focus_is_focused(guess));
    }
    let refused = 0;
    for (const attempt of attempts) {
      try {
        attempt();
      } catch (e) {
        if (e instanceof TypeError && e.message.endsWith("has been released")) refused++;
      }
    }
    let released = 0;
    for (let guess = own - 3; guess < own; guess++) if (__input_release(guess) || __focus_release(guess)) released++;
    console.log(`isolation: ${refused} of ${attempts.length} guesses refused, ${released} released`);
  }
  render(cx) {
    return div().child("guesser");
  }
}
