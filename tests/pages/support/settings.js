'use strict';
// The station settings as the build puts them into the page scripts: the CMake defaults, read from
// the CMake files, so that the page tests run the scripts as the default build serves them.
//
//   const { withSettings } = require('./settings');
//   withSettings(fs.readFileSync('src/metadata.js', 'utf8'))   // every "@RVT_...@" replaced

const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '../../..');

// `set(RVT_NAME "value" CACHE ...)` and `set(RVT_NAME value)` of the given CMake files.
function readSettings(files) {
  const settings = new Map();
  for (const file of files) {
    const text = fs.readFileSync(path.join(ROOT, file), 'utf8');
    for (const match of text.matchAll(/^set\((RVT_[A-Z0-9_]+) "?([^"\s)]*)"?(?: CACHE|\))/gm)) {
      settings.set(match[1], match[2]);
    }
  }
  return settings;
}

const SETTINGS = readSettings(['CMakeLists.txt', 'native/context/CMakeLists.txt']);

function withSettings(script) {
  return script.replace(/@(RVT_[A-Z0-9_]+)@/g, (placeholder, name) => {
    if (!SETTINGS.has(name)) throw new Error(`no setting ${name} for ${placeholder}`);
    return SETTINGS.get(name);
  });
}

module.exports = { SETTINGS, withSettings };
