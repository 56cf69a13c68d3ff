// The `window` global: dialogs, sheets, toasts, storage, painting paths, and the window's own
// queries and actions. The queries may run from render; the natives of the actions refuse to,
// for the same reason cx.notify() does.

// Dialogs and sheets take a function that builds their content, wrapped as a view of one render.
function contentView(build, label) {
  if (typeof build !== "function")
    throw new TypeError(label + " takes a function returning an element, not an element and not a view class");
  return { render() { return build(); } };
}

// The Web Storage interface over one of the host's two stores: false names the file the host
// keeps (localStorage), true the memory that lasts as long as the process (sessionStorage).
function storageObject(session) {
  return {
    get length() { return __storage_length(session); },
    key(index) {
      const n = Number(index);
      if (!Number.isInteger(n) || n < 0) return null;
      return __storage_key(session, n);
    },
    getItem(key) { return __storage_get(session, String(key)); },
    setItem(key, value) { return __storage_set(session, String(key), String(value)); },
    removeItem(key) { return __storage_remove(session, String(key)); },
    clear() { return __storage_clear(session); },
    flush() { return __storage_flush(session); },
  };
}

{
  const localStore = storageObject(false);
  const sessionStore = storageObject(true);

  globalThis.window = {
    open_dialog(build, options) {
      return __open_dialog(contentView(build, "window.open_dialog"), options === null ? undefined : options);
    },
    close_dialog() { return __close_dialog(); },
    close_all_dialogs() { return __close_all_dialogs(); },
    has_active_dialog() { return __has_active_dialog(); },
    open_sheet(build) { return __open_sheet(undefined, contentView(build, "window.open_sheet")); },
    open_sheet_at(placement, build) {
      const view = contentView(build, "window.open_sheet_at");
      return __open_sheet(String(placement), view);
    },
    close_sheet() { return __close_sheet(); },
    has_active_sheet() { return __has_active_sheet(); },
    push_toast(options) { return __push_toast(options); },
    remove_toast(id) { return __remove_toast(String(id)); },
    clear_toasts() { return __clear_toasts(); },

    localStorage: localStore,
    sessionStorage: sessionStore,

    paint_path(path, background) { return paintPath(path, background); },

    rem_size() { return __window_rem_size(); },
    line_height() { return __window_line_height(); },
    viewport_size() { return __window_viewport_size(); },
    bounds() { return __window_bounds(); },
    mouse_position() { return __window_mouse_position(); },
    appearance() { return __window_appearance(); },
    is_window_active() { return __window_is_active(); },
    is_fullscreen() { return __window_is_fullscreen(); },
    is_maximized() { return __window_is_maximized(); },

    dispatch_action(action) { return __dispatch_action(String(action)); },
    set_rem_size(size) { return __window_set_rem_size(Number(size)); },
    refresh() { return __window_refresh(); },
    focus_next() { return __window_focus_next(); },
    focus_prev() { return __window_focus_prev(); },
    activate_window() { return __window_activate(); },
    minimize_window() { return __window_minimize(); },
    zoom_window() { return __window_zoom(); },
    toggle_fullscreen() { return __window_toggle_fullscreen(); },
  };
  globalThis.localStorage = localStore;
  globalThis.sessionStorage = sessionStore;
}
