// Reports that it runs and every pointer press it gets.
(function () {
  "use strict";
  const shell = window.shell;
  document.addEventListener("mousedown", (event) => {
    shell.invoke("report", { kind: "click", x: event.screenX, y: event.screenY });
  });
  shell.invoke("report", { kind: "loaded", location: location.href });
})();
