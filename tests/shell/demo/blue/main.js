// @ts-check
// A page that fills its window with one colour and holds a line of text.
import { View, div } from "zoda";

export default class Blue extends View {
  render() {
    return div().size_full().bg("#3366cc").text_color("#ffffff").child("a blue page");
  }
}
