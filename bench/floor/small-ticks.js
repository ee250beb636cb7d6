// A page that does a little script work every second and nothing else: seven
// promises, each with a small JSON text made and parsed, as a page does per
// message through the page API.
setInterval(() => {
  for (let i = 0; i < 7; i++)
    new Promise((resolve) => resolve(JSON.stringify({ cmd: "noop", args: { i } }))).then(() =>
      JSON.parse('{"ok":true,"value":null}'),
    );
}, 1000);
