// The page's side of the bridge: window.external, run before the page's own scripts as the body
// of a function whose parameter `call(text)` sends one request to the program and returns its
// reply (see bridgeprotocol.h for the messages).
'use strict';

const PROPERTYGET = 2, PROPERTYPUT = 4, METHOD = 1;
const ENSURE = 0x2;
const DISPID_PROPERTYPUT = -3;

// Functions and objects the page passed to the program, by handle. Handles start at a random
// base so that a handle from an earlier page in this window never names one of this page's.
const kept = new Map();
const handleBase = Math.floor(Math.random() * 0x7fffffff) * 0x200000;
let nextHandle = 1;

function keep(value) {
  if (nextHandle >= 0x200000) throw new Error('window.external: too many functions passed');
  const handle = handleBase + nextHandle++;
  kept.set(handle, value);
  return handle;
}

function request(message) {
  return JSON.parse(call(JSON.stringify(message)));
}

function hex(hr) {
  return '0x' + (hr >>> 0).toString(16).toUpperCase().padStart(8, '0');
}

function fail(name, hr) {
  const error = new Error('window.external.' + name + ': ' + hex(hr));
  error.number = hr | 0;
  throw error;
}

function argument(value) {
  switch (typeof value) {
    case 'string': return {type: 'string', value};
    case 'number': return {type: 'number', value: Number.isFinite(value) ? value : String(value)};
    case 'boolean': return {type: 'boolean', value};
    case 'undefined': return {type: 'undefined'};
    case 'function': return {type: 'function', handle: keep(value)};
    default:
      if (value === null) return {type: 'null'};
      return {type: 'object', handle: keep(value)};
  }
}

function value(v) {
  switch (v.type) {
    case 1: return null;
    case 3: case 8: case 11: return v.value;
    case 5: return typeof v.value === 'string' ? Number(v.value) : v.value;
    case 9: case 13: return kept.has(v.handle) ? kept.get(v.handle) : null;
    default: return undefined;
  }
}

function invoke(name, id, kind, args, named) {
  const message = {op: 'invokeEx', id, kind, args: Array.prototype.map.call(args, argument)};
  if (named) message.named = named;
  const reply = request(message);
  if (reply.hr < 0) fail(name, reply.hr);
  if (reply.call) {
    const target = kept.get(reply.call.handle);
    return typeof target === 'function' ? target.apply(undefined, reply.call.args.map(value)) : undefined;
  }
  return reply.result ? value(reply.result) : undefined;
}

// Methods by name: their id, the call kind they accept and the function the page calls.
const methods = new Map();

function lookUp(name, flags) {
  const reply = request({op: 'getDispID', name, flags});
  return reply.hr === 0 ? reply : null;
}

function methodFunction(name, id, kind) {
  let entry = methods.get(name);
  if (!entry) {
    const accepted = kind > 0 ? kind : METHOD;
    entry = function () { return invoke(name, id, accepted, arguments); };
    methods.set(name, entry);
  }
  return entry;
}

const external = new Proxy(Object.create(null), {
  get(target, name) {
    if (typeof name !== 'string') return undefined;
    if (methods.has(name)) return methods.get(name);
    const found = lookUp(name, 0);
    if (!found) return undefined;
    if (found.id > 0) return methodFunction(name, found.id, found.kind);
    return invoke(name, found.id, PROPERTYGET, []);
  },
  set(target, name, v) {
    if (typeof name !== 'string') return false;
    const found = request({op: 'getDispID', name, flags: ENSURE});
    if (found.hr !== 0) fail(name, found.hr);
    invoke(name, found.id, PROPERTYPUT, [v], [DISPID_PROPERTYPUT]);
    return true;
  },
  deleteProperty(target, name) {
    if (typeof name !== 'string') return false;
    return request({op: 'deleteMember', name, flags: 0}).hr === 0;
  },
  has(target, name) {
    return typeof name === 'string' && lookUp(name, 0) !== null;
  },
  defineProperty() { return false; },
  setPrototypeOf() { return false; },
});

Object.defineProperty(window, 'external', {value: external, writable: false, configurable: false,
                                           enumerable: true});

// The program's calls of page functions: [handle, status, total, current] calls the function,
// [handle] drops it. A function that throws does not stop the others. The program reaches only
// the top-level document; entries for handles of the package's frames are posted down to them
// (the package scheme gives every document an origin of its own, so frames cannot call each
// other directly), and each frame passes on what it does not hold.
const kFrameMessage = '__stubframeworkDeliver';

function deliver(batch) {
  const forFrames = [];
  for (const entry of batch) {
    if (!kept.has(entry[0])) {
      forFrames.push(entry);
      continue;
    }
    if (entry.length === 1) {
      kept.delete(entry[0]);
      continue;
    }
    const target = kept.get(entry[0]);
    if (typeof target !== 'function') continue;
    try {
      target(entry[1], entry[2], entry[3]);
    } catch (e) {
      try { request({op: 'callbackError', message: String(e)}); } catch (_) {}
    }
  }
  if (forFrames.length === 0) return;
  for (let i = 0; i < window.length; ++i) {
    try {
      window[i].postMessage({[kFrameMessage]: forFrames}, '*');
    } catch (_) {
      // the frame is gone
    }
  }
}

if (window.parent !== window) {
  window.addEventListener('message', function (event) {
    if (event.source !== window.parent || !event.data || !Array.isArray(event.data[kFrameMessage])) return;
    event.stopImmediatePropagation();
    deliver(event.data[kFrameMessage]);
  }, true);
}

Object.defineProperty(window, '__stubframeworkDeliver', {value: Object.freeze(deliver),
                                                        writable: false, configurable: false,
                                                        enumerable: false});
