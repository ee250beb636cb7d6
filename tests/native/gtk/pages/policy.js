// Tries what the policy forbids (the page carries an inline script and a
// style attribute) and reports what got through and what was blocked.
(function () {
  "use strict";
  const shell = window.shell;
  const violations = [];
  document.addEventListener("securitypolicyviolation", (event) => {
    violations.push(event.effectiveDirective);
  });

  document.addEventListener("DOMContentLoaded", async () => {
    let ownFetch = "allowed";
    try {
      await fetch("https://example.com/");
    } catch (error) {
      ownFetch = error.name;
    }
    // Violation events are queued as tasks: let them arrive.
    await new Promise((resolve) => setTimeout(resolve, 0));
    shell.invoke("report", {
      kind: "policy",
      inlineScriptRan: window.inlineScriptRan === true,
      styledColor: getComputedStyle(document.getElementById("styled")).color,
      ownFetch,
      violations,
    });
  });
})();
