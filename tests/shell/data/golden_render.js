// A render that builds elements of every family the prelude offers; its description is compared
// line by line with golden_render.txt.
{
  const z = __zoda;
  const row = __template((label, on_click) => z.h_flex().gap(2).child(label).on_click(on_click));
  const trigger = z.AccordionTrigger.new("t1").child("More");
  const popupTrigger = z.Button.new("open").child("Open");
  const path = z.PathBuilder.stroke(2).move_to("50%", 0).line_to(10, "100%").dash_array([4, 2]).build();

  z.v_flex()
    .size_full().p_2().bg("#202020").hover((s) => s.bg("#303030"))
    .child(z.h_flex().items_center().gap(4)
      .child(z.svg("icons/logo.svg").size(16).spin(1200))
      .child(z.image("photo.png").w(32).h(32).rounded("4px"))
      .child("Title")
      .child(7))
    .child(z.Button.new("save").child("Save").on_click(() => {}).disabled(false).tooltip("Save it"))
    .child(z.Link.new("home").child("Home").href("https://example.com/"))
    .child(z.Checkbox.new("c").checked(true))
    .child(z.Switch.new("s").transition("opacity", 150))
    .child(z.Tabs.new("tabs").child(z.Tab.new("a").child("A").selected(true)).child(z.Tab.new("b").child("B")))
    .child(z.Progress.new("p").value(40).child(z.ProgressTrack.new().child(z.ProgressIndicator.new())))
    .child(z.Accordion.new("acc").child(z.AccordionItem.new()
      .child(z.AccordionHeader.new(trigger))
      .child(z.AccordionPanel.new().child("Body"))))
    .child(z.Avatar.new().image(z.AvatarImage.new("me.png")).fallback(z.AvatarFallback.new().child("M")))
    .child(z.Table.new("tbl")
      .child(z.TableCaption.new("cap"))
      .child(z.TableHeader.new("h").child(z.TableRow.new("r0", 1).child(z.TableHead.new("c1", 1).child("Name"))))
      .child(z.TableBody.new("b").child(z.TableRow.new("r1", 2).child(z.TableCell.new("c1", 1).child("Ada")))))
    .child(z.h_resizable("split").child(z.resizable_panel().size(120)).child(z.resizable_panel().visible(true)))
    .child(z.Popover.new("pop").trigger(z.Button.new("p").child("?")).content(z.div().child("Hint")))
    .child(z.Popup.new("menu", popupTrigger))
    .child(z.Select.new("sel").child(z.Radio.new("r").child(z.Toggle.new("tg"))))
    .child(z.Collapsible.new().open(true))
    .child(z.TextView.markdown("doc", "# Notes"))
    .child(z.Scrollbar.vertical("sb").mode("hover"))
    .child(z.uniform_list("items", 100, (i) => `k${i}`, (range) => []))
    .child(z.v_virtual_list("rows", 3, [20, 20, 30], String, (range) => []))
    .child(window_path(path))
    .child(row("first", () => {}))
    .child(z.fps_monitor())
    .child(z.div().frames(["-", "\\", "|", "/"], 80).loop("left", { from: 0, to: 8 }));

  function paint(p, bg) {
    const id = __path(p.fill, bg.kind, bg.values.map(String), bg.opacityFactor, bg.colorSpace, p.width);
    for (const [name, ...args] of p.commands) __apply(id, name, name === "dash_array" ? Array.from(args[0]) : args);
    return z.__element(id);
  }
  function window_path(p) {
    return paint(p, z.Background.linear_gradient(90, "#ff0000", z.Background.stop("#0000ff", 0.5)).color_space("oklab"));
  }
}
