// The service's /api/ routes as this page calls them, and the token they
// need. Paths are relative to the page, so that the page works behind a
// proxy that serves the program under a folder of its own.
import { state } from './state.js';
import { text } from './texts.js';

const TOKEN_KEY = 'fastatus.token';

// The token lives in sessionStorage, so it leaves with the tab; one typed
// in is stored only once the service has accepted it.
let token = sessionStorage.getItem(TOKEN_KEY);
let whenRefused = () => {};

export function hasToken() {
  return Boolean(token);
}

export function useToken(value) {
  token = value;
}

export function keepToken() {
  sessionStorage.setItem(TOKEN_KEY, token);
}

export function forgetToken() {
  sessionStorage.removeItem(TOKEN_KEY);
  token = null;
}

// `handler(message)` runs when the service no longer takes the token (it
// was revoked, or expired), before the call's error is thrown.
export function onTokenRefused(handler) {
  whenRefused = handler;
}

// A refusal or failure as the component words it: {"number", "source",
// "description"} in the language the request asked for.
export class ComponentError extends Error {
  constructor(description, number, status) {
    super(description);
    this.number = number;
    this.status = status;
  }
}

async function call(method, path, body) {
  const headers = {
    Accept: 'application/json',
    'Accept-Language': state.language,
    Authorization: `Bearer ${token}`,
  };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  let response;
  try {
    response = await fetch(path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      cache: 'no-store',
      credentials: 'omit',
    });
  } catch {
    throw new ComponentError(text('unreachable'), null, 0);
  }
  if (response.status === 204) return null;
  const data = await response.json().catch(() => null);
  if (!response.ok) {
    const error = new ComponentError(
      data?.description ?? text('httpError', { status: response.status }), data?.number,
      response.status);
    if (response.status === 401) whenRefused(error.message);
    throw error;
  }
  return data;
}

export const statuses = {
  list: () => call('GET', 'api/statuses?columns=all'),
  // One status's row, with `cards`: how many asset cards use it.
  detail: (id) => call('GET', `api/statuses/${id}`),
  add: (fields) => call('POST', 'api/statuses', fields),
  change: (id, fields) => call('PATCH', `api/statuses/${id}`, fields),
  // The rows a change would write, old beside new; nothing is written.
  preview: (id, fields) => call('PATCH', `api/statuses/${id}?dryRun=1`, fields),
  remove: (id) => call('DELETE', `api/statuses/${id}`),
};
