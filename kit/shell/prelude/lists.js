// Lists: every kind reaches the host with one convention, a renderer called once per visible
// range. The per-item renderer of `list` is folded into a range renderer here.

function listShape(name, sized) {
  return name + (sized ? "(id, item_count, item_sizes, get_key, render)" : "(id, item_count, get_key, render)");
}

function checkList(name, sized, count, getKey, render) {
  const shape = listShape(name, sized);
  if (!Number.isInteger(count) || count < 0) throw new TypeError(shape + " needs a whole, non-negative item_count");
  if (typeof getKey !== "function")
    throw new TypeError(shape + " needs get_key(index) to return each item's stable string key");
  if (typeof render !== "function") {
    const hint = name === "list" ? "once per item on screen, with the item's index" : "once per visible range, not once per item";
    throw new TypeError(shape + " needs a render function; it is called " + hint);
  }
}

function virtualList(name, native) {
  return function (id, count, sizes, getKey, render) {
    checkList(name, true, count, getKey, render);
    if (Array.isArray(sizes) && sizes.length !== count)
      throw new TypeError(listShape(name, true) + " was given " + sizes.length + " item sizes for " + count +
                          " items; pass one number for a uniform extent, or one per item");
    return element(native(String(id), count, sizes, getKey, render));
  };
}

const v_virtual_list = virtualList("v_virtual_list", (...a) => __v_virtual_list(...a));
const h_virtual_list = virtualList("h_virtual_list", (...a) => __h_virtual_list(...a));

function list(id, count, getKey, render) {
  checkList("list", false, count, getKey, render);
  const ranges = function (range, cx) {
    const items = [];
    for (let index = range.start; index < range.end; index++) items.push(render(index, cx));
    return items;
  };
  return element(__list(String(id), count, getKey, ranges));
}

function uniform_list(id, count, getKey, render) {
  checkList("uniform_list", false, count, getKey, render);
  return element(__uniform_list(String(id), count, getKey, render));
}
