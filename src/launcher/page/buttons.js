// The white glove: points at the button under the mouse, or at the one the keyboard is on.
(function () {
  "use strict";

  var BUTTONS = 'button, input[type="submit"], input[type="button"], input[type="reset"], a.btn, a.button, [role="button"]';

  function script_folder() {
    var script = document.currentScript;
    if (!script || !script.src) return "";
    return script.src.slice(0, script.src.lastIndexOf("/") + 1);
  }

  var folder = script_folder();
  var GLOVE_PICTURE = folder + (folder.indexOf("/assets/") >= 0 ? "ui/hand_point.png" : "sprites/ui/hand_point.png");

  var glove = null;
  var pointed = null;

  function left_alone(element) {
    return !!element.closest("[data-plain], .no-plate, canvas, svg");
  }

  function button_of(event) {
    var target = event.target;
    if (!(target instanceof Element)) return null;
    var button = target.closest(BUTTONS);
    return button && !left_alone(button) ? button : null;
  }

  function point_at(button) {
    pointed = button;
    if (!glove) return;
    if (!button || !button.isConnected) {
      glove.style.display = "none";
      return;
    }
    var box = button.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) {
      glove.style.display = "none";
      return;
    }
    glove.style.left = Math.max(0, box.left - 40) + "px";
    glove.style.top = box.top + box.height / 2 - 12 + "px";
    glove.style.display = "block";
  }

  function start() {
    glove = document.createElement("img");
    glove.id = "tv-glove";
    glove.alt = "";
    glove.setAttribute("aria-hidden", "true");
    glove.src = GLOVE_PICTURE;
    document.body.appendChild(glove);

    document.addEventListener("pointerover", function (event) {
      point_at(button_of(event));
    });
    document.addEventListener("focusin", function (event) {
      var button = button_of(event);
      if (button && button.matches(":focus-visible")) point_at(button);
    });
    document.addEventListener("focusout", function () {
      point_at(null);
    });
    document.addEventListener("scroll", function () {
      point_at(pointed);
    }, true);
    window.addEventListener("resize", function () {
      point_at(pointed);
    });
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
