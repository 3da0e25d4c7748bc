// The settings the host turned off, carried out in a world of the runtime's own beside the page's,
// so the page's scripts see nothing of it. The bridge writes the settings in for __SETTINGS__.
((settings) => {
  "use strict";
  const refuse = (event) => event.preventDefault();
  if (!settings.AreDefaultContextMenusEnabled) window.addEventListener("contextmenu", refuse, true);
  if (!settings.IsZoomControlEnabled) {
    window.addEventListener("wheel", (event) => event.ctrlKey && refuse(event), { capture: true, passive: false });
    window.addEventListener("keydown", (event) => {
      if ((event.ctrlKey || event.metaKey) && ["+", "-", "=", "0"].includes(event.key)) refuse(event);
    }, true);
  }
  if (!settings.AreDevToolsEnabled) {
    window.addEventListener("keydown", (event) => {
      const key = event.key.toUpperCase();
      if (key === "F12" || (event.ctrlKey && event.shiftKey && ["I", "J", "C"].includes(key))) refuse(event);
    }, true);
  }
})(__SETTINGS__);
