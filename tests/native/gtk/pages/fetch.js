// Fetches through the page API whatever URL the test sends in a "do-fetch"
// event, and reports the response or the refusal.
(function () {
  "use strict";
  const shell = window.shell;
  const report = (args) => shell.invoke("report", args);

  async function run(request) {
    const controller = new AbortController();
    if (request.abortAfter !== undefined) {
      setTimeout(() => controller.abort(), request.abortAfter);
    }
    try {
      const response = await shell.fetch(request.url, {
        method: "GET",
        cache: "no-store",
        headers: { "X-Test": "yes" },
        signal: controller.signal,
      });
      const result = {
        kind: "fetched",
        id: request.id,
        ok: response.ok,
        status: response.status,
        statusText: response.statusText,
        contentType: response.headers.get("content-type"),
      };
      if (request.json) {
        result.json = await response.json();
      } else {
        result.body = await response.text();
      }
      report(result);
    } catch (error) {
      report({ kind: "fetch-error", id: request.id, error: String(error), name: error.name });
    }
  }

  shell.listen("do-fetch", (record) => run(record.payload)).then(() => report({ kind: "ready" }));
})();
