// @ts-check
// Each form of theme set_theme takes, and the lines marked "mistake" that the declarations refuse.
import { View, div } from "zoda";
import { set_theme } from "dedo-rive";

export default class Themes extends View {
  /** @param {import("zoda-deck").Context} cx */
  render(cx) {
    return div().on_click(() => {
      const now = cx.theme();
      set_theme(now);
      set_theme({ ...now, appearance: "dark" });
      set_theme({ ...now, colors: { ...now.colors, background: "#0a0a0a" } });
      const tokens = { colors: now.colors, spacing: now.spacing, radius: now.radius };
      set_theme({ appearance: "light", tokens });
      set_theme({ appearance: "dark", tokens: { ...tokens, typography: { sans: "Inter", md: { size: 13 } } } });
      /** @type {boolean} */
      const dark = now.is_dark;
      /** @type {number} */
      const gap = now.spacing.md + now.typography.md.line_height;
      // @ts-expect-error mistake: a theme gives every colour, not one
      set_theme({ colors: { background: "#0a0a0a" } });
      // @ts-expect-error mistake: the tokens come with their appearance
      set_theme({ tokens });
      // @ts-expect-error mistake: no such appearance
      set_theme({ appearance: "dim", tokens });
      // @ts-expect-error mistake: every spacing token, not a few
      set_theme({ appearance: "light", tokens: { ...tokens, spacing: { md: 12 } } });
      // @ts-expect-error mistake: a theme read from cx.theme() is not written to
      now.colors.background = "#ffffff";
      return dark && gap > 0;
    });
  }
}
