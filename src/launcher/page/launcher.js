// The launcher page: shows what the launcher reports and sends the player's choices back as words.
(function () {
  "use strict";

  var host = window.chrome && window.chrome.webview ? window.chrome.webview : null;

  var OPTION_NAMES = ["window_mode", "resolution", "renderer", "view_picture", "save_password"];
  var ASKING = "Asking the world how it is\u2026";
  var colours = ["143, 242, 192", "224, 160, 80", "239, 236, 226"];
  var still = window.matchMedia ? window.matchMedia("(prefers-reduced-motion: reduce)").matches : false;

  function $(id) {
    return document.getElementById(id);
  }

  function send(word) {
    if (host) host.postMessage(word);
  }

  // --- Texts -------------------------------------------------------------------------------

  // Halves go upward, as Math.round does; one decimal for MB and GB.
  function one_decimal(x) {
    return (Math.round(x * 10) / 10).toFixed(1);
  }

  function size(n) {
    if (n >= 1073741824) return one_decimal(n / 1073741824) + " GB";
    if (n >= 1048576) return one_decimal(n / 1048576) + " MB";
    return Math.round(n / 1024) + " KB";
  }

  function uptime(s) {
    var hours = Math.floor(s / 3600);
    if (hours >= 48) return Math.floor(hours / 24) + " days";
    if (hours >= 1) return hours + (hours === 1 ? " hour" : " hours");
    var minutes = Math.max(1, Math.floor(s / 60));
    return minutes + (minutes === 1 ? " minute" : " minutes");
  }

  function text_of(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  function count_of(value) {
    var n = Number(value);
    return isFinite(n) && n > 0 ? n : 0;
  }

  // --- Showing what the launcher says --------------------------------------------------------

  function show_state(m) {
    var state = m.state;
    var done = count_of(m.done);
    var total = count_of(m.total);
    var doing = $("doing");
    doing.textContent = text_of(m.doing);
    doing.classList.toggle("bad", state === "failed");

    var share = total > 0 ? Math.min(1, done / total) : state === "ready" ? 1 : 0;
    var percent = Math.round(share * 100);
    $("bar").style.width = percent + "%";

    var amount = "";
    if (state === "updating" && total > 0) {
      amount = size(done) + " of " + size(total) + " (" + percent + "%)";
    } else if (state === "offline") {
      amount = "You can still play the version you have.";
    }
    $("amount").textContent = amount;

    var ask = show_ask(text_of(m.ask));
    if (ask) doing.classList.remove("bad");

    var play = $("play");
    var can_play = state === "ready" || state === "offline";
    play.disabled = !can_play;
    $("retry").hidden = !(state === "failed" || state === "offline") || ask === "metered";
    if (ask === "login") $("proxy-user").focus();
    else if (can_play) play.focus();
  }

  // A question the run ended on: the proxy's user name and password, or whether to fetch a large
  // update on a metered connection. Anything else asks nothing. The password never stays in the page.
  function show_ask(ask) {
    if (ask !== "login" && ask !== "metered") ask = "";
    $("ask-login").hidden = ask !== "login";
    $("ask-metered").hidden = ask !== "metered";
    $("proxy-password").value = "";
    return ask;
  }

  // Notes come from the site: every text goes in as text, never as markup.
  function show_notes(notes) {
    var list = $("notes");
    list.textContent = "";
    if (!Array.isArray(notes) || notes.length === 0) {
      list.textContent = "No patch notes yet.";
      return;
    }
    notes.forEach(function (note) {
      note = note || {};
      var title = document.createElement("h3");
      title.textContent = text_of(note.title);
      var items = document.createElement("ul");
      (Array.isArray(note.items) ? note.items : []).forEach(function (item) {
        var li = document.createElement("li");
        li.textContent = text_of(item);
        items.appendChild(li);
      });
      list.appendChild(title);
      list.appendChild(items);
    });
  }

  // Setting a control from here fires no "change", so nothing goes back to the launcher.
  function show_options(m) {
    OPTION_NAMES.forEach(function (name) {
      if (!Object.prototype.hasOwnProperty.call(m, name)) return;
      var control = $(name);
      if (control.type === "checkbox") control.checked = m[name] === "1";
      else control.value = text_of(m[name]);
    });
  }

  function show_status(status) {
    var up = status !== null && typeof status === "object" && !!status.ok;
    var line = $("status");
    line.classList.toggle("up", up);
    line.classList.toggle("down", !up);
    if (up) {
      var online = status.online || 0;
      $("status-words").textContent = "World online \u00b7 " + online + (online === 1 ? " playing" : " playing now");
      $("status-more").textContent = "The world is up and answering. It has run for " + uptime(status.uptime_s || 0) +
        "; " + online + (online === 1 ? " person is" : " people are") + " in it.";
    } else {
      $("status-words").textContent = "World not answering";
      $("status-more").textContent = "The world's server did not answer. It may be restarting after an update; " +
        "try again in a minute, or ask on the Discord.";
    }
  }

  function on_message(event) {
    var m = event.data;
    if (m === null || typeof m !== "object") m = {};
    switch (m.t) {
      case "state": show_state(m); break;
      case "notes": show_notes(m.notes === undefined ? [] : m.notes); break;
      case "build": $("build").textContent = "Version " + text_of(m.build) + "."; break;
      case "options": show_options(m); break;
      case "status": show_status(m.status); break;
      default: break;
    }
  }

  // --- The fireflies --------------------------------------------------------------------------

  function start_fireflies() {
    var canvas = $("flies");
    var context = canvas.getContext && canvas.getContext("2d");
    if (!context) return;

    function fit() {
      var scale = window.devicePixelRatio || 1;
      canvas.width = Math.round(window.innerWidth * scale);
      canvas.height = Math.round(window.innerHeight * scale);
      context.setTransform(scale, 0, 0, scale, 0, 0);
    }
    fit();
    window.addEventListener("resize", fit);

    var flies = [];
    for (var i = 0; i < 46; i++) {
      flies.push({
        x: Math.random() * window.innerWidth,
        y: Math.random() * window.innerHeight,
        dx: (Math.random() - 0.5) * 0.25,
        dy: -0.05 - Math.random() * 0.2,
        size: 0.8 + Math.random() * 1.8,
        colour: colours[i % 3],
        phase: Math.random() * 2 * Math.PI,
        pace: 0.01 + Math.random() * 0.025
      });
    }

    function frame() {
      var w = window.innerWidth;
      var h = window.innerHeight;
      context.clearRect(0, 0, w, h);
      flies.forEach(function (f) {
        if (!still) {
          f.phase += f.pace;
          f.x += f.dx + Math.sin(f.phase * 0.7) * 0.15;
          f.y += f.dy;
          if (f.y < -10) f.y = h + 10;
          if (f.x < -10) f.x = w + 10;
          if (f.x > w + 10) f.x = -10;
        }
        var wave = (Math.sin(f.phase) + 1) / 2;
        var light = 0.25 + 0.75 * wave * wave;
        var glow = context.createRadialGradient(f.x, f.y, 0, f.x, f.y, f.size * 6);
        glow.addColorStop(0, "rgba(" + f.colour + ", " + 0.55 * light + ")");
        glow.addColorStop(1, "rgba(" + f.colour + ", 0)");
        context.fillStyle = glow;
        context.beginPath();
        context.arc(f.x, f.y, f.size * 6, 0, 2 * Math.PI);
        context.fill();
        context.fillStyle = "rgba(" + f.colour + ", " + light + ")";
        context.beginPath();
        context.arc(f.x, f.y, f.size * 0.6, 0, 2 * Math.PI);
        context.fill();
      });
      if (!still) window.requestAnimationFrame(frame);
    }
    frame();
  }

  // --- Setting up -----------------------------------------------------------------------------

  if (host) host.addEventListener("message", on_message);

  OPTION_NAMES.forEach(function (name) {
    var control = $(name);
    control.addEventListener("change", function () {
      var value = control.type === "checkbox" ? (control.checked ? "1" : "0") : control.value;
      send("set:" + name + "=" + value);
    });
  });

  $("show-options").addEventListener("click", function () {
    var button = $("show-options");
    var options = $("options");
    var showing = options.hidden;
    options.hidden = !showing;
    $("notes-title").parentElement.hidden = showing;
    button.setAttribute("aria-expanded", showing ? "true" : "false");
    button.textContent = showing ? "Updates" : "Options";
    if (showing) send("options");
  });

  // A Basic login's user name cannot hold ":": the launcher cuts the word at the first one.
  $("proxy-user").addEventListener("input", function () {
    var user = $("proxy-user");
    user.setCustomValidity(user.value.indexOf(":") >= 0 ? "A user name cannot hold \u201c:\u201d." : "");
  });

  $("ask-login").addEventListener("submit", function (event) {
    event.preventDefault();
    var user = $("proxy-user");
    if (!user.checkValidity()) {
      user.reportValidity();
      return;
    }
    send("login:" + user.value + ":" + $("proxy-password").value);
    $("proxy-password").value = "";
    $("ask-login").hidden = true;
    $("doing").textContent = "Signing in to the proxy\u2026";
  });

  $("update-now").addEventListener("click", function () {
    $("ask-metered").hidden = true;
    send("update-now");
  });

  $("update-later").addEventListener("click", function () {
    $("ask-metered").hidden = true;
    $("retry").hidden = false;
    if (!$("play").disabled) $("play").focus();
  });

  $("support").addEventListener("click", function () {
    send("support");
  });

  $("repair").addEventListener("click", function () {
    send("repair");
  });
  $("status-again").addEventListener("click", function () {
    $("status-words").textContent = ASKING;
    send("status");
  });

  window.setInterval(function () {
    send("status");
  }, 60000);

  // Enter on a focused Play both reaches the document and clicks the button: one "play" is enough.
  var enter_played = false;

  $("play").addEventListener("click", function () {
    if (enter_played) return;
    send("play");
  });
  [["retry", "retry"], ["discord", "discord"], ["minimise", "minimise"], ["close", "close"]].forEach(function (pair) {
    $(pair[0]).addEventListener("click", function () {
      send(pair[1]);
    });
  });

  $("top").addEventListener("mousedown", function (event) {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest("button")) return;
    send("drag");
  });

  // Enter plays from anywhere, except from another control that Enter itself works.
  document.addEventListener("keydown", function (event) {
    if (event.key !== "Enter" || $("play").disabled) return;
    var target = event.target;
    if (target instanceof Element && target !== $("play") && target.closest("button, select, input, a[href]")) return;
    send("play");
    enter_played = true;
    window.setTimeout(function () {
      enter_played = false;
    }, 0);
  });

  start_fireflies();
  send("ready");
})();
