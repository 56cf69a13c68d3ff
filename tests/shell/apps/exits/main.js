// @ts-check
// Asks the host to end the process with status 3 as soon as it starts.
import { View, div } from "zoda";

export default class Exits extends View {
  init() {
    process.exit(3);
  }
  render() {
    return div();
  }
}
