// Invokes "ping" as many times as the "go" event asks, one after another.
(function () {
  "use strict";
  const shell = window.shell;
  shell.listen("go", async (record) => {
    for (let i = 0; i < record.payload.calls; i++) {
      await shell.invoke("ping", { i });
    }
    shell.invoke("report", { kind: "done" });
  }).then(() => shell.invoke("report", { kind: "ready" }));
})();
