// Every control kind once, with two misuses (state styles on a progress indicator, an avatar with
// nothing to draw), for the checker's description dump.
import { View, div, svg, image } from "zoda";
import {
  v_flex, h_flex, Button, Link, Checkbox, Switch, NumberInput, InputState, Slider, SliderTrack, SliderIndicator,
  SliderThumb, SliderState, Toggle, Radio, RadioGroup, ToggleGroup, Progress, ProgressTrack, ProgressIndicator,
  Avatar, AvatarImage, AvatarFallback, Pagination,
} from "dedo-rive";
import { fps_monitor } from "vave-vav";

export default class Controls extends View {
  init() {
    this.amount = InputState.new({ value: "3" });
    this.volume = SliderState.new({ min: 0, max: 100, value: 40 });
  }
  render(cx) {
    return v_flex().size_full().p(8).gap(4)
      .child(h_flex().gap(4)
        .child(Button.new("save").px(8).on_click(() => {}).child("Save"))
        .child(Button.new("off").disabled(true).child("Off"))
        .child(Link.new("home").href("https://example.com/").child("Home"))
        .child(Checkbox.new("check").checked(true).on_change(() => {}))
        .child(Switch.new("switch").checked(false).accessibility_label("Wi-Fi")))
      .child(NumberInput.new(this.amount).w(120).decrement_button(div().child("-")).increment_button(div().child("+"))
        .on_step(() => {}))
      .child(Slider.new(this.volume).w(200).h(16).child(SliderTrack.new(this.volume).size_full()
        .child(SliderIndicator.new(this.volume).h(6).range_style((r) => r.bg("#3a6ea5"))
          .child(SliderThumb.new(this.volume).w(16).h(16)))))
      .child(ToggleGroup.new("format").axis("horizontal")
        .child(Toggle.new("bold").pressed(true).on_change(() => {}).child("B"))
        .child(Toggle.new("italic").child("I")))
      .child(RadioGroup.new("size").child(Radio.new("s").checked(true).child("S")).child(Radio.new("m").child("M")))
      .child(Progress.new("load").value(150).accessibility_label("Loading")
        .child(ProgressTrack.new().w(200).h(6).child(ProgressIndicator.new().h_full())))
      .child(ProgressTrack.new().w(100).h(4).child(ProgressIndicator.new().w(10).hover((s) => s.bg("#ffffff"))))
      .child(h_flex().gap(4)
        .child(Avatar.new().w(32).h(32).image(AvatarImage.new("me.png")).fallback(AvatarFallback.new().child("M")))
        .child(Avatar.new().w(32).h(32))
        .child(Pagination.new("pages").accessibility_label("Pages").child(Button.new("p1").child("1")))
        .child(svg("icons/star.svg").size(16))
        .child(image("photo.png").w(16).h(16)))
      .child(fps_monitor());
  }
}
