// Page bridge: the one object (`radioVelmora`) through which the player, the
// hover card and the song toast talk to the native side.
(function () {
  "use strict";

  // Without the page API there is nothing to bridge: this throws and leaves
  // `radioVelmora` undefined.
  const shell = window.shell;
  const invoke = shell.invoke.bind(shell);
  const listen = shell.listen.bind(shell);

  // The handle may be called before the registration has finished: it waits
  // for the stop function and settles once the listener is gone.
  function subscribe(channel, callback) {
    const stopReady = listen(channel, (eventRecord) => callback(eventRecord.payload));
    return function unsubscribe() {
      return stopReady.then((stop) => stop());
    };
  }

  async function doNothing() {}

  window.radioVelmora = {
    getConfig() {
      return invoke("get_config");
    },

    // Only the main page has the metadata loop, and its script runs after
    // this one, so look for it at each call.
    refreshMetadata() {
      if (window.RVMetadata) {
        return window.RVMetadata.refresh();
      }
      return invoke("get_metadata");
    },

    // The native side emits only when the main page publishes, so a late
    // subscriber asks once for what is stored. The answer may arrive after an
    // event; it is passed on anyway.
    onMetadataUpdate(callback) {
      const handle = subscribe("metadata:update", callback);
      invoke("get_metadata").then((stored) => {
        if (stored) {
          callback(stored);
        }
      });
      return handle;
    },

    onPlayerToggle(callback) {
      return subscribe("player:toggle", callback);
    },

    // There is no platform event: the callback is never called.
    onPlatform() {
      return doNothing;
    },

    showPopup() {
      return invoke("show_popup");
    },

    // Connecting counts as not playing on the native side, so `isStarting`
    // never crosses.
    setPlayerState(state) {
      return invoke("set_player_state", { isPlaying: Boolean(state && state.isPlaying) });
    },
  };
})();
