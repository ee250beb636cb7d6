// Hover card: shows the current track while the pointer rests on the tray icon.
(function () {
  "use strict";

  const hoverElements = {
    cover: document.getElementById("hoverCover"),
    dot: document.getElementById("hoverDot"),
    show: document.getElementById("hoverShow"),
    track: document.getElementById("hoverTrack"),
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

  function renderHover(metadata) {
    const showName = field(metadata, "showName");
    const coverUrl = field(metadata, "coverUrl");
    const wantedCover = coverUrl || fallbackCover;

    hoverElements.track.textContent = getTrackLine(metadata);
    hoverElements.show.textContent = showName;
    hoverElements.show.hidden = !showName;
    hoverElements.dot.classList.toggle("hover-dot--online", metadata?.online === true);
    // Setting the same address again would reload the image.
    if (absoluteAddress(wantedCover) !== hoverElements.cover.src) {
      hoverElements.cover.src = wantedCover;
    }
    hoverElements.cover.classList.toggle("hover-cover--fallback", !coverUrl);
  }

  function showFallbackOnError() {
    if (hoverElements.cover.src !== absoluteAddress(fallbackCover)) {
      hoverElements.cover.src = fallbackCover;
    }
  }

  async function initHover() {
    let config;
    try {
      config = await radioVelmora.getConfig();
    } catch (error) {
      console.error("[Radio Velmora] hover card: no configuration", error);
      return;
    }
    fallbackCover = field(config, "fallbackCover") || fallbackCover;
    const platform = field(config, "platform");
    if (platform) {
      document.documentElement.setAttribute("data-platform", platform);
    }
    hoverElements.cover.addEventListener("error", showFallbackOnError);
    radioVelmora.onMetadataUpdate(renderHover);
  }

  initHover();
})();
