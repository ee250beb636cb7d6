// Plays the URL of a "play" event, without any user gesture, and reports.
(function () {
  "use strict";
  const shell = window.shell;
  const report = (args) => shell.invoke("report", args);
  shell.listen("play", (record) => {
    const audio = new Audio(record.payload.url);
    audio.addEventListener("playing", () => report({ kind: "playing" }), { once: true });
    audio.play().catch((error) => report({ kind: "play-error", error: error.name }));
  }).then(() => report({ kind: "ready" }));
})();
