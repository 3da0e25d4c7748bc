// window.chrome.webview as the runtime gives it to a top-level document, made before any of the
// document's own scripts run. The bridge's binding is taken out of the page's sight at once.
(() => {
  "use strict";
  const post = window.__torvale_webview_post;
  try {
    delete window.__torvale_webview_post;
  } catch {
    // Left where it is; the bridge reads only the top-level document's messages anyway.
  }
  if (window.top !== window || typeof post !== "function") return;

  class WebView extends EventTarget {
    // A string arrives as a string; anything else as its JSON text.
    postMessage(message) {
      if (arguments.length === 0) throw new TypeError("postMessage needs a message");
      const json = JSON.stringify(message);
      post({ string: typeof message === "string" ? message : null, json: json === undefined ? "null" : json });
    }
  }
  const webview = new WebView();
  // The host's PostWebMessageAsJson: the text parsed, as the data of a "message" event.
  Object.defineProperty(window, Symbol.for("torvale.webview.deliver"), {
    value: (json) => webview.dispatchEvent(new MessageEvent("message", { data: JSON.parse(json) })),
  });
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, "webview", { value: webview, enumerable: true });
})();
