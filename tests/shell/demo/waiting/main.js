// @ts-check
// A command that outlasts the session: the session ends at its seconds all the same, and the
// command is stopped with the runtime.
import { View, div } from "zoda";

export default class Waiting extends View {
  init() {
    process.run("sleep", ["30"]).then((/** @type {{ code: number }} */ r) => console.log("finished", r.code));
  }
  render() {
    return div().child("waiting");
  }
}
