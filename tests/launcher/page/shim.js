// A stand-in for the launcher's side of the web view bridge, loaded before the page's own scripts.
// It records every word the page posts and hands the page messages as the web view does: the JSON
// text is parsed and arrives as the data of a "message" event.
(function () {
  "use strict";
  var target = new EventTarget();
  var words = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: function (word) {
      words.push(word);
    },
    addEventListener: function (type, listener) {
      target.addEventListener(type, listener);
    },
    removeEventListener: function (type, listener) {
      target.removeEventListener(type, listener);
    },
  };
  window.__launcher = {
    words: words,
    take: function () {
      return words.splice(0, words.length);
    },
    send: function (json) {
      target.dispatchEvent(new MessageEvent("message", { data: JSON.parse(json) }));
    },
  };
})();
