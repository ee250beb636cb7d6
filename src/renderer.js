// Popup player: plays the station's stream, reconnects after failures, keeps the volume and renders
// the current track into the now-playing header. Offers `RVPlayer` to the popup extras.
(function () {
  "use strict";

  const STATION_NAME = "Radio Velmora";
  const STATION_SLOGAN = "Metal i rock 24/7";
  const MAX_RECONNECT_ATTEMPTS = 8;
  const MAX_RECONNECT_DELAY_MS = 30000;
  const LONG_TITLE_LENGTH = 44;
  const VOLUME_KEY = "rv_volume";
  const DEFAULT_VOLUME = 0.9;
  const VOLUME_REAPPLY_MS = 30;
  const COVER_SWAP_MS = 40;
  const COVER_UNFADE_MS = 600;
  // A stream that has sent no data for this long, once the element has said so (`stalled`, after
  // some 3 s without data, or `waiting`, when playback has run dry), counts as a failed
  // connection: a network hiccup of a few seconds recovers well within it.
  const STALL_LIMIT_MS = 10000;

  const PLAY_SVG =
    '<svg viewBox="0 0 24 24" fill="currentColor" aria-hidden="true"><path d="M8 5.14v14l11-7-11-7z"/></svg>';
  const STOP_SVG =
    '<svg viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">' +
    '<rect x="6" y="6" width="12" height="12" rx="1.5"/></svg>';
  const SPEAKER_PATH = '<path d="M11 5 6 9H3v6h3l5 4z"/>';
  const speakerSvg = (strokeWidth, lines) =>
    `<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="${strokeWidth}" ` +
    `stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${SPEAKER_PATH}${lines}</svg>`;
  const UNMUTED_SVG = speakerSvg(2.25, '<path d="M15.5 8.5a5 5 0 0 1 0 7"/><path d="M18.5 5.5a9.2 9.2 0 0 1 0 13"/>');
  const MUTED_SVG = speakerSvg(2.5, '<path d="M2 2l20 20"/>');

  const PLAYBACK_LOOKS = {
    stopped: { label: "Odtwórz", ariaLabel: "Odtwórz", icon: PLAY_SVG, iconClass: "play-icon play-icon--play" },
    connecting: { label: "Łączenie", ariaLabel: "Odtwórz", icon: PLAY_SVG, iconClass: "play-icon play-icon--play" },
    playing: { label: "Stop", ariaLabel: "Stop", icon: STOP_SVG, iconClass: "play-icon play-icon--stop" },
  };

  const state = {
    audio: null,
    fallbackCover: "./assets/radio-velmora-logo.png",
    isMuted: false,
    isPlaying: false,
    isStarting: false,
    lastVolume: DEFAULT_VOLUME,
    metadata: null,
    reconnectAttempts: 0,
    reconnectTimer: null,
    wantsPlayback: false,
  };

  const byId = (id) => document.getElementById(id);
  const elements = {
    cover: byId("cover"),
    liveBadge: byId("liveBadge"),
    metaExtra: byId("metaExtra"),
    muteButton: byId("muteButton"),
    playButton: byId("playButton"),
    playIcon: byId("playIcon"),
    playLabel: byId("playLabel"),
    showName: byId("showName"),
    stationName: byId("stationName"),
    statusDot: byId("statusDot"),
    trackLine: byId("trackLine"),
    trackArtist: byId("trackArtist"),
    volumeSlider: byId("volumeSlider"),
    trackInner: null,
  };

  const metadataListeners = [];
  const playbackListeners = [];

  // The connection attempt now running; failure reports of any other attempt are stale.
  let connection = null;
  let stallTimer = null;
  let coverSwapTimer = null;
  let coverUnfadeTimer = null;
  let pendingCover = null;

  // Metadata comes from the network unchecked: only strings (and numbers, for the bitrate) count.
  function textOf(value) {
    if (typeof value === "string") return value;
    if (typeof value === "number" && Number.isFinite(value)) return String(value);
    return "";
  }

  function notify(listeners, value) {
    for (const listener of listeners) {
      try {
        listener(value);
      } catch (error) {
        console.error("[Radio Velmora] Listener failed:", error);
      }
    }
  }

  function absoluteAddress(address) {
    try {
      return new URL(address, document.baseURI).href;
    } catch {
      return address;
    }
  }

  // Playback

  function clearReconnectTimer() {
    if (state.reconnectTimer !== null) {
      clearTimeout(state.reconnectTimer);
      state.reconnectTimer = null;
    }
  }

  function clearStallTimer() {
    clearTimeout(stallTimer);
    stallTimer = null;
  }

  // Only a connection that has played can stall; one that never starts is the play request's to fail.
  function watchForStall() {
    if (!state.isPlaying || stallTimer !== null) return;
    const attempt = connection;
    stallTimer = setTimeout(() => {
      stallTimer = null;
      if (reportFailure(attempt, () => console.error("[Radio Velmora] Stream stalled"))) releaseStream();
    }, STALL_LIMIT_MS);
  }

  // Ends the network connection.
  function releaseStream() {
    state.audio.pause();
    state.audio.removeAttribute("src");
    state.audio.load();
  }

  function startPlayback(isRetry = false) {
    if (state.isPlaying || state.isStarting || !state.audio) return;
    state.wantsPlayback = true;
    clearReconnectTimer();
    clearStallTimer();
    if (!isRetry) state.reconnectAttempts = 0;
    setPlaybackState(false, true);

    const attempt = { failed: false };
    connection = attempt;
    state.audio.src = `${state.audio.dataset.streamUrl}?_=${Date.now()}`;
    let request;
    try {
      request = Promise.resolve(state.audio.play());
    } catch (error) {
      request = Promise.reject(error);
    }
    request.then(
      () => {
        if (!state.wantsPlayback || attempt !== connection) return;
        state.reconnectAttempts = 0;
        setPlaybackState(true);
      },
      (error) => reportFailure(attempt, () => console.error("[Radio Velmora] Playback failed:", error))
    );
  }

  // One failed connection acts once, however many reports it produces; nothing acts while playback is
  // not wanted (a stop interrupted the attempt, or removing the source raised an error). True when
  // this report acted.
  function reportFailure(attempt, log) {
    if (!state.wantsPlayback || attempt !== connection || attempt.failed) return false;
    attempt.failed = true;
    clearStallTimer();
    if (log) log();
    setPlaybackState(false);
    scheduleReconnect();
    return true;
  }

  function stopPlayback() {
    if (!state.audio) return;
    state.wantsPlayback = false;
    connection = null;
    clearReconnectTimer();
    clearStallTimer();
    releaseStream();
    state.reconnectAttempts = 0;
    setPlaybackState(false);
  }

  function togglePlayback() {
    if (state.isPlaying || state.isStarting) stopPlayback();
    else startPlayback(false);
  }

  function scheduleReconnect() {
    if (!state.wantsPlayback) return;
    if (state.reconnectAttempts >= MAX_RECONNECT_ATTEMPTS) {
      state.wantsPlayback = false;
      setPlaybackState(false);
      return;
    }
    state.reconnectAttempts += 1;
    const delay = Math.min(MAX_RECONNECT_DELAY_MS, 2 ** state.reconnectAttempts * 1000);
    clearReconnectTimer();
    setPlaybackState(false, true);
    state.reconnectTimer = setTimeout(() => {
      state.reconnectTimer = null;
      if (!state.wantsPlayback) return;
      setPlaybackState(false);
      startPlayback(true);
    }, delay);
  }

  function setPlaybackState(isPlaying, isStarting = false) {
    state.isPlaying = isPlaying;
    state.isStarting = isStarting;
    document.body.classList.toggle("is-playing", isPlaying);
    elements.playButton.disabled = false;
    const look = PLAYBACK_LOOKS[isPlaying ? "playing" : isStarting ? "connecting" : "stopped"];
    elements.playLabel.textContent = look.label;
    elements.playButton.setAttribute("aria-label", look.ariaLabel);
    elements.playIcon.innerHTML = look.icon;
    elements.playIcon.className = look.iconClass;
    sendPlayerState();
    notify(playbackListeners, isPlaying);
  }

  function sendPlayerState() {
    try {
      Promise.resolve(
        window.radioVelmora.setPlayerState({ isPlaying: state.isPlaying, isStarting: state.isStarting })
      ).catch(() => {});
    } catch {
      // The outcome is not observed.
    }
  }

  // Volume and mute

  function loadPersistedVolume() {
    try {
      const text = localStorage.getItem(VOLUME_KEY);
      if (text === null || !/^\s*[+-]?(\d|\.\d)/.test(text)) return DEFAULT_VOLUME;
      return Math.min(1, Math.max(0, parseFloat(text)));
    } catch {
      return DEFAULT_VOLUME;
    }
  }

  function saveVolume(level) {
    try {
      localStorage.setItem(VOLUME_KEY, String(level));
    } catch {
      // Storage may be unavailable; the level is then not remembered.
    }
  }

  function applyVolume(level, muted = false) {
    if (!state.audio) return;
    state.audio.volume = muted ? 0 : level;
    state.lastVolume = level;
    state.isMuted = muted;
    updateVolumeUI();
    saveVolume(level);
  }

  function updateVolumeUI() {
    elements.volumeSlider.value = String(state.lastVolume);
    elements.muteButton.classList.toggle("muted", state.isMuted);
    elements.muteButton.innerHTML = state.isMuted ? MUTED_SVG : UNMUTED_SVG;
  }

  function setupVolumeControls() {
    state.lastVolume = loadPersistedVolume();
    elements.volumeSlider.value = String(state.lastVolume);
    elements.volumeSlider.addEventListener("input", () =>
      applyVolume(Number(elements.volumeSlider.value), state.isMuted)
    );
    elements.muteButton.addEventListener("click", () => applyVolume(state.lastVolume, !state.isMuted));
    setTimeout(() => applyVolume(state.lastVolume, false), VOLUME_REAPPLY_MS);
  }

  // Rendering

  function field(metadata, key) {
    return metadata !== null && typeof metadata === "object" ? textOf(metadata[key]) : "";
  }

  function formatTrackTitle(metadata) {
    return field(metadata, "title") || field(metadata, "displayLine") || field(metadata, "raw") || STATION_NAME;
  }

  function formatTrackArtist(metadata) {
    const artist = field(metadata, "artist");
    return field(metadata, "title") && artist ? artist : STATION_SLOGAN;
  }

  function updateTrackMarquee(text) {
    const value = text || STATION_NAME;
    const { trackLine, trackInner } = elements;
    trackInner.textContent = value;
    const isLong = value.length > LONG_TITLE_LENGTH;
    trackLine.classList.toggle("is-long", isLong);
    const copies = [...trackLine.querySelectorAll('.track-inner[aria-hidden="true"]')];
    if (!isLong) {
      copies.forEach((copy) => copy.remove());
      delete trackInner.dataset.duplicated;
      return;
    }
    let copy = copies.shift();
    copies.forEach((extra) => extra.remove());
    if (!copy) {
      copy = document.createElement("span");
      copy.className = "track-inner";
      copy.setAttribute("aria-hidden", "true");
      trackInner.after(copy);
    }
    copy.textContent = value;
    trackInner.dataset.duplicated = "true";
  }

  function unfadeCover() {
    clearTimeout(coverUnfadeTimer);
    elements.cover.classList.remove("cover--faded");
  }

  function renderCover(coverUrl) {
    const { cover } = elements;
    const isFallback = !coverUrl || coverUrl === state.fallbackCover;
    const source = coverUrl || state.fallbackCover;
    // A change still waiting for its swap counts as the shown source, so it fades only once.
    const shown = pendingCover !== null ? pendingCover : cover.src;
    if (absoluteAddress(source) === shown) {
      cover.classList.toggle("cover--fallback", isFallback);
      return;
    }
    cover.classList.add("cover--faded");
    cover.classList.toggle("cover--fallback", isFallback);
    clearTimeout(coverSwapTimer);
    pendingCover = absoluteAddress(source);
    coverSwapTimer = setTimeout(() => {
      pendingCover = null;
      cover.addEventListener("load", unfadeCover, { once: true });
      cover.src = source;
      clearTimeout(coverUnfadeTimer);
      coverUnfadeTimer = setTimeout(unfadeCover, COVER_UNFADE_MS);
    }, COVER_SWAP_MS);
  }

  function showFallbackOnCoverError() {
    if (elements.cover.src !== absoluteAddress(state.fallbackCover)) {
      elements.cover.src = state.fallbackCover;
    }
  }

  function renderMetadata(metadata) {
    state.metadata = metadata === undefined ? null : metadata;
    updateTrackMarquee(formatTrackTitle(metadata));
    elements.trackArtist.textContent = formatTrackArtist(metadata);
    const showName = field(metadata, "showName");
    elements.showName.textContent = showName;
    elements.showName.hidden = !showName;
    notify(metadataListeners, state.metadata);
    const online = metadata !== null && typeof metadata === "object" && metadata.online === true;
    elements.statusDot.classList.toggle("status-dot--online", online);
    elements.liveBadge.hidden = !(online && (field(metadata, "title") || field(metadata, "displayLine")));
    const bitrate = field(metadata, "bitrate");
    elements.metaExtra.textContent = bitrate ? `${bitrate} kbps` : "";
    renderCover(field(metadata, "coverUrl"));
  }

  async function refreshMetadata() {
    renderMetadata(await window.radioVelmora.refreshMetadata());
  }

  function applyPlatform(platform) {
    if (typeof platform === "string" && platform) {
      document.documentElement.setAttribute("data-platform", platform);
    }
  }

  async function init() {
    const bridge = window.radioVelmora;
    const config = (await bridge.getConfig()) || {};
    if (textOf(config.fallbackCover)) state.fallbackCover = config.fallbackCover;
    applyPlatform(config.platform);
    elements.stationName.textContent = textOf(config.appName) || STATION_NAME;
    elements.trackInner = elements.trackLine.querySelector(".track-inner");

    const audio = document.createElement("audio");
    audio.preload = "none";
    audio.volume = DEFAULT_VOLUME;
    audio.dataset.streamUrl = textOf(config.streamUrl);
    state.audio = audio;

    audio.addEventListener("ended", () => reportFailure(connection));
    audio.addEventListener("error", (event) =>
      reportFailure(connection, () => console.error("[Radio Velmora] Audio error", event))
    );
    audio.addEventListener("stalled", watchForStall);
    audio.addEventListener("waiting", watchForStall);
    // Data has come again.
    audio.addEventListener("progress", clearStallTimer);
    audio.addEventListener("playing", clearStallTimer);
    elements.cover.addEventListener("error", showFallbackOnCoverError);
    elements.playButton.addEventListener("click", () => togglePlayback());

    bridge.onMetadataUpdate(renderMetadata);
    bridge.onPlayerToggle(() => togglePlayback());
    if (typeof bridge.onPlatform === "function") bridge.onPlatform(applyPlatform);

    try {
      await refreshMetadata();
    } catch (error) {
      console.error("[Radio Velmora] First metadata refresh failed:", error);
    }
    setPlaybackState(state.isPlaying, state.isStarting);
    setupVolumeControls();
    applyVolume(state.lastVolume, false);
  }

  window.RVPlayer = {
    start: () => startPlayback(false),
    stop: () => stopPlayback(),
    toggle: () => togglePlayback(),
    isActive: () => state.isPlaying || state.isStarting,
    getMetadata: () => state.metadata,
    onMetadata: (listener) => {
      metadataListeners.push(listener);
    },
    onPlaybackChange: (listener) => {
      playbackListeners.push(listener);
    },
  };

  init().catch((error) => console.error("[Radio Velmora] Start-up failed:", error));
})();
