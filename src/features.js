// Popup extras: recently played, search and copy of the current track, the sleep timer, the media
// session (media keys, Now Playing) and the link to the station site.
(function () {
  "use strict";

  // Station settings: the build puts the CMake settings in, as it does for the native side and
  // the HTTP scope.
  const STREAM_HOST = "@RVT_STREAM_HOST@";
  const STREAM_PORT = "@RVT_STREAM_PORT@";

  const HISTORY_URL = `https://${STREAM_HOST}:${STREAM_PORT}/played?sid=1&type=json`;
  const STATION_NAME = "Radio Velmora";
  const STATION_SLOGAN = "Metal i rock 24/7";
  const RECENT_COUNT = 4;
  const SLEEP_OPTIONS = [0, 15, 30, 60, 90];
  const SLEEP_TICK_MS = 5000;
  const HISTORY_TIMEOUT_MS = 9000;
  const COPY_RESET_MS = 1600;
  const SEPARATOR = " - ";

  const shell = window.shell;
  const player = window.RVPlayer;

  const byId = (id) => document.getElementById(id);
  const historyList = byId("historyList");
  const youtubeButton = byId("youtubeButton");
  const spotifyButton = byId("spotifyButton");
  const copyButton = byId("copyButton");
  const copyLabel = byId("copyLabel");
  const sleepButton = byId("sleepButton");
  const sleepLabel = byId("sleepLabel");
  const siteButton = byId("siteButton");

  let copyResetTimer = null;
  let sleepIndex = 0;
  let sleepDeadline = 0;
  let sleepTicker = null;
  let lastHistoryKey = "";

  function textOf(value) {
    return typeof value === "string" ? value : "";
  }

  function field(record, key) {
    return record !== null && typeof record === "object" ? textOf(record[key]) : "";
  }

  function repairTitle(value) {
    const metadata = window.RVMetadata;
    return metadata && typeof metadata.repairTitle === "function" ? metadata.repairTitle(value) : value;
  }

  function splitTitle(text) {
    const parts = text.split(SEPARATOR);
    if (parts.length < 2) return { artist: "", title: text.trim() };
    return { artist: parts[0].trim(), title: parts.slice(1).join(SEPARATOR).trim() };
  }

  function currentTrack() {
    const metadata = player.getMetadata();
    const title = field(metadata, "title");
    if (!title) return null;
    const artist = field(metadata, "artist");
    return { title, artist: artist === STATION_NAME ? "" : artist };
  }

  function trackText(track, joiner) {
    return [track.artist, track.title].filter(Boolean).join(joiner);
  }

  function updateTrackButtons() {
    const disabled = !currentTrack();
    for (const button of [youtubeButton, spotifyButton, copyButton]) button.disabled = disabled;
  }

  // Search and copy

  function openSearch(service) {
    const track = currentTrack();
    if (!track) return;
    shell.invoke("open_search", { service, query: trackText(track, " ") }).catch(() => {});
  }

  async function copyTrack() {
    const track = currentTrack();
    if (!track) return;
    let copied = false;
    try {
      await navigator.clipboard.writeText(trackText(track, SEPARATOR));
      copied = true;
    } catch {
      copied = false;
    }
    copyLabel.textContent = copied ? "Skopiowano" : "Błąd";
    clearTimeout(copyResetTimer);
    copyResetTimer = setTimeout(() => {
      copyLabel.textContent = "Kopiuj";
    }, COPY_RESET_MS);
  }

  // Sleep timer

  function renderSleep() {
    if (!sleepDeadline) {
      sleepLabel.textContent = "Uśpij";
      sleepButton.classList.remove("is-active");
      sleepButton.title = "Wyłącznik czasowy: wyłączony";
      return;
    }
    const minutesLeft = Math.max(1, Math.ceil((sleepDeadline - Date.now()) / 60000));
    sleepLabel.textContent = `${minutesLeft} min`;
    sleepButton.classList.add("is-active");
    sleepButton.title = `Radio wyłączy się za ${minutesLeft} min (kliknij, aby zmienić)`;
  }

  function cancelSleep() {
    sleepIndex = 0;
    sleepDeadline = 0;
    clearInterval(sleepTicker);
    sleepTicker = null;
    renderSleep();
  }

  function sleepTick() {
    if (Date.now() < sleepDeadline) {
      renderSleep();
      return;
    }
    if (player.isActive()) player.stop();
    cancelSleep();
  }

  function cycleSleep() {
    sleepIndex = (sleepIndex + 1) % SLEEP_OPTIONS.length;
    const minutes = SLEEP_OPTIONS[sleepIndex];
    if (minutes === 0) {
      cancelSleep();
      return;
    }
    sleepDeadline = Date.now() + minutes * 60000;
    clearInterval(sleepTicker);
    sleepTicker = setInterval(sleepTick, SLEEP_TICK_MS);
    renderSleep();
  }

  // Recently played

  function formatTime(seconds) {
    const value = Number(seconds);
    if (!value || !Number.isFinite(value)) return "";
    const date = new Date(value * 1000);
    if (Number.isNaN(date.getTime())) return "";
    return date.toLocaleTimeString("pl-PL", { hour: "2-digit", minute: "2-digit" });
  }

  function showRecentMessage(text) {
    const item = document.createElement("li");
    item.className = "recent-empty";
    item.textContent = text;
    historyList.replaceChildren(item);
  }

  function historyRow(row) {
    const { artist, title } = splitTitle(textOf(repairTitle(field(row, "title"))));
    const item = document.createElement("li");
    const song = document.createElement("div");
    song.className = "song";
    song.textContent = title || STATION_NAME;
    if (artist) {
      const artistPart = document.createElement("span");
      artistPart.textContent = ` · ${artist}`;
      song.append(artistPart);
    }
    const time = document.createElement("time");
    time.textContent = formatTime(row !== null && typeof row === "object" ? row.playedat : undefined);
    item.append(song, time);
    return item;
  }

  // The timer bounds the wait for the answer's head; reading the body is not timed.
  function fetchWithTimeout(url) {
    let timer = null;
    const timeout = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error("timeout")), HISTORY_TIMEOUT_MS);
    });
    const request = shell.fetch(url, { method: "GET", cache: "no-store" });
    return Promise.race([request, timeout]).finally(() => clearTimeout(timer));
  }

  async function loadRecent() {
    try {
      const response = await fetchWithTimeout(HISTORY_URL);
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      const answer = await response.json();
      const rows = Array.isArray(answer) ? answer.slice(1, 1 + RECENT_COUNT) : [];
      if (rows.length === 0) throw new Error("empty");
      historyList.replaceChildren(...rows.map(historyRow));
    } catch (error) {
      console.error("[Radio Velmora] History failed:", error);
      if (!historyList.querySelector("li:not(.recent-empty)")) showRecentMessage("Historia chwilowo niedostępna");
    }
  }

  function reloadHistoryOnTrackChange(metadata) {
    const key = field(metadata, "raw");
    if (key && key !== lastHistoryKey) {
      lastHistoryKey = key;
      loadRecent();
    }
  }

  // Media session

  function setupMediaSession() {
    const session = navigator.mediaSession;
    const actions = { play: () => player.start(), pause: () => player.stop(), stop: () => player.stop() };
    for (const [action, handler] of Object.entries(actions)) {
      try {
        session.setActionHandler(action, handler);
      } catch {
        // The system does not offer this action.
      }
    }
    player.onMetadata((metadata) => {
      try {
        const track = currentTrack();
        const coverUrl = field(metadata, "coverUrl");
        session.metadata = new MediaMetadata({
          title: (track && track.title) || STATION_NAME,
          artist: (track && track.artist) || STATION_SLOGAN,
          album: field(metadata, "showName") || STATION_NAME,
          artwork: coverUrl ? [{ src: coverUrl, sizes: "600x600" }] : [],
        });
      } catch {
        // Now Playing keeps what it showed.
      }
    });
    player.onPlaybackChange((isPlaying) => {
      session.playbackState = isPlaying ? "playing" : "paused";
    });
  }

  youtubeButton.addEventListener("click", () => openSearch("youtube"));
  spotifyButton.addEventListener("click", () => openSearch("spotify"));
  copyButton.addEventListener("click", () => copyTrack());
  sleepButton.addEventListener("click", () => cycleSleep());
  player.onMetadata(reloadHistoryOnTrackChange);
  showRecentMessage("Pobieranie…");
  siteButton.addEventListener("click", () => {
    shell.invoke("open_site", {}).catch(() => {});
  });
  if ("mediaSession" in navigator && typeof window.MediaMetadata === "function") setupMediaSession();
  player.onMetadata(() => updateTrackButtons());
  updateTrackButtons();
  renderSleep();
})();
