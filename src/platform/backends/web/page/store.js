// The page's side of web_store (web_store.hpp): the progress in IndexedDB,
// read before main() runs and written in one transaction per batch of sets.
// Runs before the game's own code (--pre-js).
(function () {
  var S = Module.qmStore = {
    db: null, kept: false, error: '', entries: [],
    pending: new Map(), timer: 0,
    seq: 0,      // sets handed over so far
    acked: 0,    // sets whose transaction has completed: these survive a killed browser
    persisted: false,
    commitMs: 0  // how long the latest transaction took to complete
  };

  function fail(why) {
    S.kept = false;
    S.error = String(why && why.message || why);
  }

  // The player's settings file (settings.hpp) lives in /settings, a folder
  // Emscripten keeps in IndexedDB: read before main, written back after each
  // change (S.syncSettings, called by the game's frame loop).
  function mountSettings() {
    try {
      FS.mkdir('/settings');
      FS.mount(IDBFS, {}, '/settings');
    } catch (e) {
      return;
    }
    addRunDependency('qm-settings');
    FS.syncfs(true, function () {
      loaded = true;
      removeRunDependency('qm-settings');
    });
  }
  // A write-back replaces what IndexedDB holds with the folder as it is: one
  // before the folder was read in would wipe the saved settings.
  var loaded = false, syncing = false, again = false;
  S.syncSettings = function () {
    if (typeof IDBFS === 'undefined' || typeof indexedDB === 'undefined' || !indexedDB || !loaded) return;
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function () {
      syncing = false;
      if (again) { again = false; S.syncSettings(); }
    });
  };

  Module.preRun = [].concat(Module.preRun || [], function () {
    if (typeof indexedDB !== 'undefined' && indexedDB) mountSettings();
    addRunDependency('qm-progress');
    var done = function () { removeRunDependency('qm-progress'); };
    var req;
    if (typeof indexedDB === 'undefined' || !indexedDB) {
      fail('no IndexedDB');
      return done();
    }
    try {
      req = indexedDB.open('quillmoor', 1);
    } catch (e) {
      fail(e);
      return done();
    }
    req.onupgradeneeded = function () { req.result.createObjectStore('progress', { keyPath: 'k' }); };
    req.onerror = function () { fail(req.error); done(); };
    req.onsuccess = function () {
      S.db = req.result;
      var get = S.db.transaction('progress', 'readonly').objectStore('progress').getAll();
      get.onsuccess = function () { S.entries = get.result; S.kept = true; done(); };
      get.onerror = function () { fail(get.error); done(); };
    };
    // Ask the browser not to clear the progress when space runs short.
    if (navigator.storage && navigator.storage.persist)
      navigator.storage.persist().then(function (p) { S.persisted = p; }, function () {});
  });

  // One value; the batch goes out once the current task (a frame) ends.
  S.put = function (k, t, v) {
    S.pending.set(k, { k: k, t: t, v: v });
    S.seq++;
    if (!S.timer) S.timer = setTimeout(S.flush, 0);
  };

  S.flush = function () {
    if (S.timer) clearTimeout(S.timer);
    S.timer = 0;
    if (!S.db || S.pending.size === 0) return;
    var batch = Array.from(S.pending.values()), upto = S.seq;
    S.pending.clear();
    var tx;
    try {
      tx = S.db.transaction('progress', 'readwrite');
    } catch (e) {
      // The database was closed under us (storage cleared): keep the batch.
      batch.forEach(function (e) { S.pending.set(e.k, e); });
      return;
    }
    var store = tx.objectStore('progress'), t0 = performance.now();
    batch.forEach(function (e) { store.put(e); });
    tx.oncomplete = function () {
      S.commitMs = performance.now() - t0;
      if (upto > S.acked) S.acked = upto;
    };
    tx.onabort = function () {
      if (!S.error) {
        S.error = String(tx.error && tx.error.message || tx.error || 'the write was refused');
        (Module.printErr || console.error)('quillmoor: progress could not be saved: ' + S.error);
      }
    };
    if (tx.commit) tx.commit();
  };

  // A phone puts a hidden page to sleep or ends it without warning.
  addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') { S.flush(); S.syncSettings(); }
  });
  addEventListener('pagehide', function () { S.flush(); S.syncSettings(); });
})();
