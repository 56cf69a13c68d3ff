import { div } from "zoda";

export function label(text) {
  return div().text_color("#e8e8e8").child(text);
}
