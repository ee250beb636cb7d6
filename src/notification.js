// Song toast: announces a new track; a click anywhere on it opens the popup.
(function () {
  "use strict";

  const notifElements = {
    cover: document.getElementById("notifCover"),
    dot: document.getElementById("notifDot"),
    track: document.getElementById("notifTrack"),
  };

  let fallbackCover = "./assets/radio-velmora-logo.png";

  // Metadata comes from another page through the native side unchecked, so
  // anything but a non-empty string counts as missing.
  function textOf(value) {
    return typeof value === "string" ? value : "";
  }

  function field(metadata, key) {
    return metadata !== null && typeof metadata === "object" ? textOf(metadata[key]) : "";
  }

  function getTrackLine(metadata) {
    return (
      field(metadata, "displayLine") || field(metadata, "title") || field(metadata, "raw") || "Radio Velmora"
    );
  }

  function absoluteAddress(address) {
    try {
      return new URL(address, document.baseURI).href;
    } catch {
      return address;
    }
  }

  function renderNotification(metadata) {
    const coverUrl = field(metadata, "coverUrl");
    const wantedCover = coverUrl || fallbackCover;

    notifElements.track.textContent = getTrackLine(metadata);
    notifElements.dot.classList.toggle("notification-dot--online", metadata?.online === true);
    // Setting the same address again would reload the image.
    if (absoluteAddress(wantedCover) !== notifElements.cover.src) {
      notifElements.cover.src = wantedCover;
    }
    notifElements.cover.classList.toggle("notification-cover--fallback", !coverUrl);
  }

  function showFallbackOnError() {
    if (notifElements.cover.src !== absoluteAddress(fallbackCover)) {
      notifElements.cover.src = fallbackCover;
    }
  }

  function openPopup() {
    if (typeof radioVelmora.showPopup !== "function") {
      return;
    }
    Promise.resolve(radioVelmora.showPopup()).catch((error) => {
      console.error("[Radio Velmora] song toast: popup not opened", error);
    });
  }

  async function initNotification() {
    let config;
    try {
      config = await radioVelmora.getConfig();
    } catch (error) {
      console.error("[Radio Velmora] song toast: no configuration", error);
      return;
    }
    fallbackCover = field(config, "fallbackCover") || fallbackCover;
    const platform = field(config, "platform");
    if (platform) {
      document.documentElement.setAttribute("data-platform", platform);
    }
    notifElements.cover.addEventListener("error", showFallbackOnError);
    document.querySelector(".notification-card").addEventListener("click", openPopup);
    radioVelmora.onMetadataUpdate(renderNotification);
  }

  initNotification();
})();
