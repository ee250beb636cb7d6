'use strict';
// The station's endpoints and answers in the shape its servers give, for tests of the metadata loop.
//
//   const page = loadStation({ [STATS_URL]: { json: stats({ song: 'A - B' }) } });
//   await page.refresh();        // RVMetadata.refresh(), as a plain object
//   page.published()             // every set_metadata value, in order
//   page.coverLookups()          // the song lines asked of the station site, in order

const { loadPage } = require('./page-context');

const STATS_URL = 'https://stream.radiovelmora.pl:11608/stats?sid=1&json=1';
const WIDGET_URL =
  'https://widgets.radiovelmora.pl/widgets,customBox/index&custom=true&widget=player&radio=1&hash=b4e2a' +
  '&informationjson=true&coverjson=true&serverinfojson=true&greetingsLivejson=true';
const COVER_URL = 'https://radiovelmora.pl/wp-json/radio-velmora/v1/cover';

const plain = (value) => JSON.parse(JSON.stringify(value));

function stats({ song, bitrate, listeners, status } = {}) {
  return { songtitle: song, bitrate, currentlisteners: listeners, streamstatus: status };
}

function widget({ song, cover, imgSrc, bitrate, listeners, status, show, dj, history } = {}) {
  return {
    response: {
      informationjson: {
        getNowData: {
          songtitle: song,
          currentalbumcover: cover,
          bitrate,
          currentlisteners: listeners,
          streamstatus: status,
        },
        getNowDataReal: { now: { name: show, djname: dj } },
        songHistory: history,
        serverinfojson: { ignored: true },
      },
      coverjson: { img_src: imgSrc },
    },
  };
}

function loadStation(routes = {}, options = {}) {
  const page = loadPage(['metadata.js'], { ...options, fetch: routes });
  page.refresh = async () => plain(await page.window.RVMetadata.refresh());
  page.published = () =>
    page.invokes.filter((call) => call.command === 'set_metadata').map((call) => call.args.metadata);
  page.coverLookups = () =>
    page.fetches
      .filter((request) => request.url.startsWith(COVER_URL + '?q='))
      .map((request) => decodeURIComponent(request.url.slice(COVER_URL.length + 3)));
  return page;
}

module.exports = { STATS_URL, WIDGET_URL, COVER_URL, stats, widget, loadStation };
