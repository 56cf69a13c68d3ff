// @ts-check
import { div } from "zoda";

/** @param {string} text */
export function label(text) {
  return div().text_color("#e8e8e8").child(text);
}
