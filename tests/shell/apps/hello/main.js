// @ts-check
// The host's smallest application: a red box on the page.
import { View, div } from "zoda";

export default class Hello extends View {
  render() {
    return div().size_full().p(24).child(div().w(200).h(120).bg("#ff0000"));
  }
}
