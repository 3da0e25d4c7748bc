// A simulated launcher for looking at the page without Windows: it answers the page's words as the
// launcher does and plays a whole update run. Chosen with ?run=ready (the default), offline or failed.
(function () {
  "use strict";
  var run = new URLSearchParams(location.search).get("run") || "ready";
  var listeners = [];
  var options = { window_mode: "windowed", resolution: "auto", renderer: "auto", view_picture: "3d", save_password: "0" };
  var busy = false;
  var world_up = run !== "offline";

  function deliver(message) {
    var event = new MessageEvent("message", { data: JSON.parse(JSON.stringify(message)) });
    listeners.forEach(function (listener) { listener(event); });
  }
  function state(word, doing, done, total) {
    deliver({ t: "state", state: word, doing: doing, done: done, total: total });
  }
  function later(ms, step) {
    return new Promise(function (resolve) { setTimeout(function () { step(); resolve(); }, ms); });
  }
  function download(doing, total, ms) {
    var steps = Math.max(1, Math.round(ms / 100));
    var chain = Promise.resolve();
    for (var i = 0; i <= steps; i++) {
      (function (i) {
        chain = chain.then(function () { return later(100, function () { state("updating", doing, Math.round(total * i / steps), total); }); });
      })(i);
    }
    return chain;
  }
  function status() {
    setTimeout(function () {
      deliver({ t: "status", status: world_up ? { ok: true, online: 37, uptime_s: 3 * 86400 + 5000 } : null });
    }, 700);
  }

  function update_run() {
    if (busy) return;
    busy = true;
    state("checking", "Looking for updates", 0, 0);
    later(900, function () {
      deliver({ t: "notes", notes: [
        { title: "The lantern festival", items: ["Lanterns can be carried and hung on any post", "Fireflies gather round the old well at night", "The ferryman remembers your name"] },
        { title: "Roads of the north", items: ["Waystones mark the old roads", "A new forest to the north of the river", "Faster start, lighter memory"] },
        { title: "First light", items: ["The world opens its gates"] },
      ] });
    }).then(function () {
      if (run === "offline") {
        return later(1200, function () {
          busy = false;
          state("offline", "The world could not be reached to look for updates.", 0, 0);
        });
      }
      return later(700, function () { state("updating", "Checking your files", 0, 0); })
        .then(function () { return download("Fetching the game's files", 262144000, 4000); })
        .then(function () { return later(600, function () { state("updating", "Looking at your pictures", 0, 0); }); })
        .then(function () { return download("Fetching the newest pictures", 48234496, 2000); })
        .then(function () {
          return later(500, function () {
            busy = false;
            deliver({ t: "build", build: "0.3.1" });
            if (run === "failed") state("failed", "Some files could not be fetched. Try again.", 1, 1);
            else state("ready", "Ready to play", 1, 1);
          });
        });
    });
  }

  window.chrome = window.chrome || {};
  window.chrome.webview = {
    addEventListener: function (type, listener) { if (type === "message") listeners.push(listener); },
    removeEventListener: function () {},
    postMessage: function (word) {
      console.log("page word: " + word);
      if (word === "ready") {
        deliver({ t: "hello", launcher: "1.0.0-alpha.1+1692" });
        deliver(Object.assign({ t: "options" }, options));
        status();
        update_run();
      } else if (word === "retry") {
        run = "ready";
        world_up = true;
        update_run();
      } else if (word === "status") {
        status();
      } else if (word === "options") {
        deliver(Object.assign({ t: "options" }, options));
      } else if (word === "play") {
        state("failed", "The game could not be started.", 0, 0);
      } else if (word.indexOf("set:") === 0) {
        var pair = word.slice(4).split("=");
        if (pair[0] in options) options[pair[0]] = pair.slice(1).join("=");
      }
    },
  };
})();
