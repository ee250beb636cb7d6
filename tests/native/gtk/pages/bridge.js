// Asks for the config, listens to two events and reports what arrives.
(function () {
  "use strict";
  const shell = window.shell;
  const report = (args) => shell.invoke("report", args);

  shell.invoke("get_config").then(
    (config) => report({ kind: "config", config, frozen: Object.isFrozen(shell) }),
    (error) => report({ kind: "config-error", error }),
  );
  shell.invoke("no_such_command").catch((error) => report({ kind: "unknown-command", error }));
  const forward = (record) =>
    report({ kind: "event", event: record.event, payload: record.payload });
  Promise.all([shell.listen("ping", forward), shell.listen("pong", forward)]).then(() =>
    report({ kind: "listening" }),
  );
})();
