// Metadata loop of the main page: polls what is on air, repairs the song line,
// picks a cover and the show name, and publishes the result to the native side.
(function () {
  "use strict";

  // Station settings: the build puts the CMake settings in, as it does for the native side and
  // the HTTP scope.
  const STREAM_HOST = "@RVT_STREAM_HOST@";
  const STREAM_PORT = "@RVT_STREAM_PORT@";
  const WIDGET_HOST = "@RVT_WIDGET_HOST@";
  const SITE_HOST = "@RVT_SITE_HOST@";
  const PROVIDER_RADIO = "@RVT_WIDGET_RADIO@";
  const PROVIDER_HASH = "@RVT_WIDGET_HASH@";

  const STATS_URL = `https://${STREAM_HOST}:${STREAM_PORT}/stats?sid=1&json=1`;
  const WIDGET_URL =
    `https://${WIDGET_HOST}/widgets,customBox/index` +
    `&custom=true&widget=player&radio=${PROVIDER_RADIO}&hash=${PROVIDER_HASH}` +
    "&informationjson=true&coverjson=true&serverinfojson=true&greetingsLivejson=true";
  const COVER_URL = `https://${SITE_HOST}/wp-json/radio-velmora/v1/cover`;

  const STATION_NAME = "Radio Velmora";
  const BASE_POLL_MS = 15000;
  const MAX_POLL_MS = 60000;
  const MAX_BACKOFF_FACTOR = 4;
  const REQUEST_TIMEOUT_MS = 9000;
  const COVER_TIMEOUT_MS = 12000;
  const COVER_CACHE_SIZE = 30;
  const MAX_SONG_LINE_LENGTH = 500;

  const shell = window.shell;
  const invoke = shell.invoke.bind(shell);
  const listen = shell.listen.bind(shell);
  const httpFetch = shell.fetch.bind(shell);

  let lastMetadata = null;
  let pollIntervalMs = BASE_POLL_MS;
  let consecutiveFailures = 0;
  let metadataTimer = null;
  let refreshInFlight = null;
  const coverCache = new Map();

  // ---- Title repair -------------------------------------------------------
  // The playout software keeps only the low byte of each code point, so
  // Polish letters arrive as control characters and look-alike symbols.

  const LOWER_RE = /^[a-ząćęłńóśźż]$/;
  const CAPITAL_RE = /^[A-ZĄĆĘŁŃÓŚŹŻ]$/;
  const LETTER_RE = /^[A-Za-ząćęłńóśźżĄĆĘŁŃÓŚŹŻ]$/;
  const SPACE_RE = /^\s$/;
  const WORD_RUN_RE = /[A-Za-ząćęłńóśźżĄĆĘŁŃÓŚŹŻ]+/g;
  const TRIGGER_RE = /[\u0004-\u0007\u0018\u0019[|{BD]/;
  const CONTROL_RE = /[\u0004-\u0007\u0018\u0019]/g;
  const CONTROL_LETTERS = {
    "\u0004": "Ą",
    "\u0005": "ą",
    "\u0006": "Ć",
    "\u0007": "ć",
    "\u0018": "Ę",
    "\u0019": "ę",
  };
  const POLISH_PAIR_RE = /cz|sz|rz|dz/i;
  const POLISH_LETTER_RE = /[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]/;
  const POLISH_WORD_RE = /(?<![A-Za-z0-9_])(?:nie|się|jest|na|do|dla|bez|przez|od|po)(?![A-Za-z0-9_])/i;
  // Name prefixes after which a capital B or D is part of the name (McBride, DeBarge).
  const NAME_PREFIXES = new Set(["Mc", "Mac", "De", "Di", "Da", "Du", "La", "Le"]);
  const SEPARATOR = " - ";

  const isLower = (ch) => LOWER_RE.test(ch);
  const isCapital = (ch) => CAPITAL_RE.test(ch);
  const isLetter = (ch) => LETTER_RE.test(ch);
  const isSpace = (ch) => SPACE_RE.test(ch);

  function textOf(value) {
    return value ? String(value) : "";
  }

  // Real song lines stay under a few hundred characters (the tooltip shows
  // 120), so a longer one from outside is cut where it is read, before any
  // repair or splitting, and no page or the native side ever holds more of
  // it. Only text is cut; any other value keeps its meaning. A cut that would
  // split a surrogate pair drops its first half.
  function songLineOf(value) {
    if (typeof value !== "string" || value.length <= MAX_SONG_LINE_LENGTH) {
      return value;
    }
    const cut = value.slice(0, MAX_SONG_LINE_LENGTH);
    return /[\ud800-\udbff]$/.test(cut) ? cut.slice(0, -1) : cut;
  }

  // Replaces `symbol` wherever `shouldReplace(before, after, index)` holds,
  // judging every occurrence on the text as it was before any replacement.
  function replaceSymbol(text, symbol, replacement, shouldReplace) {
    let result = "";
    let copiedUpTo = 0;
    for (let i = text.indexOf(symbol); i !== -1; i = text.indexOf(symbol, i + 1)) {
      if (shouldReplace(text.charAt(i - 1), text.charAt(i + 1), i)) {
        result += text.slice(copiedUpTo, i) + replacement;
        copiedUpTo = i + 1;
      }
    }
    return result + text.slice(copiedUpTo);
  }

  function repairSymbols(text) {
    const withZ = replaceSymbol(text, "|", "ż", (before, after) => isLetter(before) || isLower(after));
    const lastBrace = withZ.lastIndexOf("}");
    const withCapitalZ = replaceSymbol(withZ, "{", "Ż", (_, after, i) => isLower(after) && i > lastBrace);
    const lastBracket = withCapitalZ.lastIndexOf("]");
    return replaceSymbol(
      withCapitalZ,
      "[",
      "ś",
      (before, after, i) => i > lastBracket && (isLetter(before) || ((i === 0 || isSpace(before)) && isLower(after))),
    );
  }

  function looksPolish(text) {
    return POLISH_PAIR_RE.test(text) || POLISH_LETTER_RE.test(text) || POLISH_WORD_RE.test(text);
  }

  // "B" and "D" stand for "ł" and "ń" after a lower-case letter, unless the
  // first such letter of a word looks like part of a name.
  function fixWord(word, spareCapitalised) {
    let result = "";
    let seenCandidate = false;
    for (let i = 0; i < word.length; i += 1) {
      const ch = word[i];
      const isCandidate =
        (ch === "B" || ch === "D") && isLower(word.charAt(i - 1)) && !isCapital(word.charAt(i + 1));
      if (!isCandidate) {
        result += ch;
        continue;
      }
      const isFirst = !seenCandidate;
      seenCandidate = true;
      if (isFirst && (NAME_PREFIXES.has(word.slice(0, i)) || (spareCapitalised && isCapital(word[0])))) {
        result += ch;
      } else {
        result += ch === "B" ? "ł" : "ń";
      }
    }
    return result;
  }

  function fixLetters(text) {
    const segments = text.split(SEPARATOR);
    return segments
      .map((segment, index) => {
        const spareCapitalised = index === 0 && segments.length >= 2;
        return segment.replace(WORD_RUN_RE, (word) => fixWord(word, spareCapitalised));
      })
      .join(SEPARATOR);
  }

  function repairPolishTitle(value) {
    const text = textOf(value);
    if (!TRIGGER_RE.test(text)) {
      return text;
    }
    const repaired = repairSymbols(text.replace(CONTROL_RE, (ch) => CONTROL_LETTERS[ch]));
    return looksPolish(repaired) ? fixLetters(repaired) : repaired;
  }

  function splitSongTitle(value) {
    const raw = textOf(value).replace(/\s+/g, " ").trim();
    const separatorAt = raw.indexOf(SEPARATOR);
    if (separatorAt === -1) {
      return { artist: STATION_NAME, title: raw, raw };
    }
    return { artist: raw.slice(0, separatorAt), title: raw.slice(separatorAt + SEPARATOR.length), raw };
  }

  // ---- Requests -----------------------------------------------------------

  // On time-out the request is aborted too, so that its connection and
  // whatever part of the body has come are let go at once.
  function withTimeout(promise, ms, onTimeout) {
    let timer;
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(() => {
        onTimeout();
        reject(new Error("Request timed out"));
      }, ms);
    });
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
  }

  function fetchText(url, timeoutMs = REQUEST_TIMEOUT_MS) {
    const controller = new AbortController();
    const request = (async () => {
      const response = await httpFetch(url, { method: "GET", cache: "no-store", signal: controller.signal });
      if (!(response.status >= 200 && response.status <= 299)) {
        throw new Error("Request failed: " + response.status);
      }
      return response.text();
    })();
    return withTimeout(request, timeoutMs, () => controller.abort());
  }

  // The widget may wrap its JSON in one pair of parentheses.
  function parseJsonOrJsonp(text) {
    const trimmed = String(text).trim();
    if (!trimmed) {
      return null;
    }
    const unwrapped = trimmed.startsWith("(") && trimmed.endsWith(")") ? trimmed.slice(1, -1) : trimmed;
    return JSON.parse(unwrapped);
  }

  // A source that fails, does not parse or answers a falsy value is missing.
  async function loadSource(url, parse) {
    try {
      return parse(await fetchText(url)) || null;
    } catch {
      return null;
    }
  }

  function messageOf(error) {
    return error && typeof error.message === "string" ? error.message : String(error);
  }

  // ---- Building the object ------------------------------------------------

  function nowIso() {
    return new Date().toISOString();
  }

  const BLOCKED_COVER_PARTS = ["/files/covers", "/nocover.", "cropped-radio-velmora"];

  function normalizeCoverUrl(value) {
    const url = (value == null ? "" : String(value)).trim().replace(/^http:/i, "https:");
    if (!/^https?:\/\//i.test(url)) {
      return "";
    }
    const lower = url.toLowerCase();
    if (BLOCKED_COVER_PARTS.some((part) => lower.includes(part))) {
      return "";
    }
    return url.replace(/\/\d+x\d+bb\./i, "/600x600bb.");
  }

  // Minutes of the day around which this show runs its Powerplay.
  const POWERPLAY_MINUTES = [6, 9, 12, 15, 18].map((hour) => hour * 60);

  function getCurrentShowName(show) {
    const name = (show?.name == null ? "" : String(show.name)).trim();
    const dj = (show?.djname == null ? "" : String(show.djname)).trim();
    const lowerName = name.toLowerCase();
    if (!name || lowerName === "brak audycji" || dj.toLowerCase() === "autopilot") {
      return "";
    }
    if (lowerName.includes("kącik pana zbyrka") || lowerName.includes("kacik pana zbyrka")) {
      const now = new Date();
      const minute = now.getHours() * 60 + now.getMinutes();
      if (POWERPLAY_MINUTES.some((start) => Math.abs(minute - start) <= 1)) {
        return "Powerplay";
      }
    }
    return name;
  }

  function pickHistoryCover(history, songLine) {
    if (!Array.isArray(history) || !songLine) {
      return "";
    }
    const wanted = songLine.toLowerCase();
    const row = history.find((entry) => repairPolishTitle(songLineOf(entry?.title)).toLowerCase() === wanted);
    return row ? normalizeCoverUrl(row.albumCover) : "";
  }

  // NaN and the infinities would reach the native side as null anyway.
  function toCount(value) {
    const number = Number(value);
    return Number.isFinite(number) ? number : null;
  }

  function buildMetadata(stats, widget) {
    const info = widget?.response?.informationjson;
    const nowData = info?.getNowData || info?.getXML || {};
    const nowReal = info?.getNowDataReal?.now || {};
    // The statistics change the moment a song starts; the widget trails them.
    const statsLine = songLineOf(stats?.songtitle);
    const widgetLine = songLineOf(nowData.songtitle);
    const songLine = repairPolishTitle(statsLine || widgetLine || "");
    const { artist, title, raw } = splitSongTitle(songLine);
    const widgetIsCurrent = repairPolishTitle(widgetLine).trim().toLowerCase() === songLine.trim().toLowerCase();
    const coverUrl =
      (widgetIsCurrent &&
        (normalizeCoverUrl(nowData.currentalbumcover) || normalizeCoverUrl(widget?.response?.coverjson?.img_src))) ||
      pickHistoryCover(info?.songHistory, songLine);
    const listenerCount = nowData.currentlisteners ?? stats?.currentlisteners;
    const streamStatus = nowData.streamstatus ?? stats?.streamstatus;
    return {
      artist,
      bitrate: String(nowData.bitrate || stats?.bitrate || ""),
      coverUrl,
      displayLine: raw ? `${title} - ${artist}` : STATION_NAME,
      listeners: listenerCount == null ? null : toCount(listenerCount),
      online: streamStatus != null && Number(streamStatus) === 1,
      raw,
      showName: getCurrentShowName(nowReal),
      title,
      updatedAt: nowIso(),
    };
  }

  function createFallbackMetadata() {
    return {
      artist: STATION_NAME,
      bitrate: "",
      coverUrl: "",
      displayLine: STATION_NAME,
      listeners: null,
      online: false,
      raw: "",
      showName: "",
      title: "",
      updatedAt: nowIso(),
    };
  }

  // ---- Covers from the station site ---------------------------------------

  const coverKey = (song) => song.toLowerCase().trim();

  // Gives the site's answer (a URL or the empty text), or null for no answer.
  async function fetchSiteCover(song) {
    try {
      const text = await fetchText(COVER_URL + "?q=" + encodeURIComponent(song), COVER_TIMEOUT_MS);
      const answer = JSON.parse(text);
      return typeof answer?.url === "string" ? answer.url : "";
    } catch (error) {
      console.error("[Radio Velmora] Cover lookup failed for", song, messageOf(error));
      return null;
    }
  }

  // Misses are cached too; failed lookups are not, so they are asked again.
  async function getCoverForSong(song) {
    const key = coverKey(song);
    if (!key) {
      return "";
    }
    if (coverCache.has(key)) {
      return coverCache.get(key);
    }
    const answer = await fetchSiteCover(song);
    if (answer === null) {
      return "";
    }
    coverCache.set(key, answer);
    if (coverCache.size > COVER_CACHE_SIZE) {
      coverCache.delete(coverCache.keys().next().value);
    }
    return answer;
  }

  // A late answer patches only while nothing newer has been published.
  function patchCoverLater(song, metadata) {
    getCoverForSong(song).then((answer) => {
      const coverUrl = normalizeCoverUrl(answer);
      if (coverUrl && lastMetadata === metadata) {
        publish({ ...metadata, coverUrl, updatedAt: nowIso() });
      }
    });
  }

  // ---- The loop -----------------------------------------------------------

  function publish(metadata) {
    lastMetadata = metadata;
    invoke("set_metadata", { metadata }).catch(() => {});
  }

  function reschedule(ms) {
    if (ms === pollIntervalMs && metadataTimer !== null) {
      return;
    }
    pollIntervalMs = ms;
    if (metadataTimer !== null) {
      clearInterval(metadataTimer);
    }
    metadataTimer = setInterval(() => {
      refresh();
    }, ms);
  }

  function failRefresh(error) {
    consecutiveFailures += 1;
    console.error("[Radio Velmora] Metadata refresh failed:", error);
    const metadata = { ...(lastMetadata || createFallbackMetadata()), online: false, updatedAt: nowIso() };
    publish(metadata);
    reschedule(Math.min(MAX_POLL_MS, BASE_POLL_MS * (1 + Math.min(consecutiveFailures, MAX_BACKOFF_FACTOR))));
    return metadata;
  }

  async function doRefresh() {
    let metadata;
    let statsSong;
    try {
      const [stats, widget] = await Promise.all([
        loadSource(STATS_URL, JSON.parse),
        loadSource(WIDGET_URL, parseJsonOrJsonp),
      ]);
      if (!stats && !widget) {
        throw new Error("Metadata endpoints are unavailable");
      }
      metadata = buildMetadata(stats, widget);
      statsSong = repairPolishTitle(songLineOf(stats?.songtitle));
      if (!metadata.coverUrl) {
        // Keep a cover already found for this song from blinking out between polls.
        const carried = lastMetadata && lastMetadata.raw === metadata.raw ? lastMetadata.coverUrl : "";
        metadata.coverUrl = carried || normalizeCoverUrl(coverCache.get(coverKey(statsSong)));
      }
    } catch (error) {
      return failRefresh(error);
    }
    consecutiveFailures = 0;
    reschedule(BASE_POLL_MS);
    publish(metadata);
    if (statsSong && !metadata.coverUrl) {
      patchCoverLater(statsSong, metadata);
    }
    return metadata;
  }

  // Overlapping requests share the refresh in flight and its result.
  function refresh() {
    if (!refreshInFlight) {
      refreshInFlight = doRefresh().finally(() => {
        refreshInFlight = null;
      });
    }
    return refreshInFlight;
  }

  window.RVMetadata = { refresh, repairTitle: repairPolishTitle };

  listen("metadata:refresh", () => {
    refresh();
  });
  reschedule(BASE_POLL_MS);
})();
