// The page of `fastatus serve`: the usage-status tree, kept through the
// service's own /api/ calls. Data reaches the page only through
// textContent, never as markup, so a stored name cannot become script; the
// token lives in sessionStorage, so it leaves with the tab.
'use strict';

const TEXTS = {
  'zh-CN': {
    title: '固定资产使用状态',
    language: '语言',
    signInTitle: '登录',
    token: '访问令牌',
    tokenHint: '令牌由管理员用 fastatus token add 生成；它只保存在本浏览器标签页中，关闭标签页即失效。',
    signIn: '登录',
    signOut: '退出',
    signedOut: '已退出。',
    tokenMissing: '请输入访问令牌。',
    treeTitle: '使用状态',
    treeHint: '方向键在树中移动、展开和收起；F2 改名，M 移动，Delete 删除。',
    filter: '查找（编码或名称）',
    filterCount: '找到 {n} 个。',
    filterCapped: '找到 {n} 个，显示前 {shown} 个；请输入更多文字缩小范围。',
    filterNone: '没有找到。',
    addTop: '新增一级状态',
    empty: '还没有使用状态。',
    detailTitle: '详细信息',
    noSelection: '请在树中选择一个使用状态。',
    addChild: '新增下级…',
    edit: '改名或折旧…',
    changeCode: '修改编码…',
    move: '移动到…',
    delete: '删除…',
    yes: '是',
    no: '否',
    'col.FID': '内码',
    'col.FNumber': '编码',
    'col.FName': '名称',
    'col.FLevel': '级次',
    'col.FParentID': '上级内码',
    'col.FDetail': '明细（无下级）',
    'col.FWhetherDepr': '计提折旧',
    'col.FShortNumber': '短编码',
    addTitle: '新增使用状态',
    addUnder: '上级：{status}',
    addAtTop: '一级使用状态（无上级）',
    code: '编码',
    name: '名称',
    depr: '计提折旧',
    codeHint: '下级的编码是上级的编码、“.”和本级编码，例如 01.02。',
    save: '保存',
    cancel: '取消',
    editTitle: '改名或修改折旧标志',
    statusLine: '使用状态：{status}',
    codeTitle: '修改编码',
    moveTitle: '移动使用状态',
    newCode: '新编码',
    target: '移动到（按编码或名称查找上级）',
    targets: '可选的上级',
    topLevel: '（一级，无上级）',
    moreTargets: '还有 {n} 个未列出，请输入更多文字。',
    noTargets: '没有符合的上级。',
    preview: '预览',
    confirm: '确认修改',
    previewCaption: '将要改变的行（{n} 行），原值与新值并列：',
    previewNothing: '没有任何行会改变。',
    previewStale: '编码已改动，请重新预览后再确认。',
    thStatus: '使用状态',
    thColumn: '项目',
    thBefore: '原值',
    thAfter: '新值',
    insideOwnSubtree: '不能把使用状态移到它自己或它的下级之下。',
    deleteTitle: '删除使用状态',
    deleteQuestion: '确定删除使用状态 {status}？',
    deleteConfirm: '删除',
    created: '已新增 {code}。',
    saved: '已保存 {code}。',
    codeChanged: '编码已改为 {code}。',
    deleted: '已删除 {code}。',
    loaded: '已读取 {n} 个使用状态。',
    unreachable: '无法连接服务器。',
    httpError: '服务器返回了 {status}。',
  },
  'zh-TW': {
    title: '固定資產使用狀態',
    language: '語言',
    signInTitle: '登入',
    token: '存取權杖',
    tokenHint: '權杖由管理員用 fastatus token add 產生；它只保存在本瀏覽器分頁中，關閉分頁即失效。',
    signIn: '登入',
    signOut: '登出',
    signedOut: '已登出。',
    tokenMissing: '請輸入存取權杖。',
    treeTitle: '使用狀態',
    treeHint: '方向鍵在樹中移動、展開和收合；F2 更名，M 移動，Delete 刪除。',
    filter: '尋找（編碼或名稱）',
    filterCount: '找到 {n} 個。',
    filterCapped: '找到 {n} 個，顯示前 {shown} 個；請輸入更多文字縮小範圍。',
    filterNone: '沒有找到。',
    addTop: '新增一級狀態',
    empty: '還沒有使用狀態。',
    detailTitle: '詳細資料',
    noSelection: '請在樹中選擇一個使用狀態。',
    addChild: '新增下級…',
    edit: '更名或折舊…',
    changeCode: '修改編碼…',
    move: '移動到…',
    delete: '刪除…',
    yes: '是',
    no: '否',
    'col.FID': '內碼',
    'col.FNumber': '編碼',
    'col.FName': '名稱',
    'col.FLevel': '級次',
    'col.FParentID': '上級內碼',
    'col.FDetail': '明細（無下級）',
    'col.FWhetherDepr': '計提折舊',
    'col.FShortNumber': '短編碼',
    addTitle: '新增使用狀態',
    addUnder: '上級：{status}',
    addAtTop: '一級使用狀態（無上級）',
    code: '編碼',
    name: '名稱',
    depr: '計提折舊',
    codeHint: '下級的編碼是上級的編碼、「.」和本級編碼，例如 01.02。',
    save: '儲存',
    cancel: '取消',
    editTitle: '更名或修改折舊標誌',
    statusLine: '使用狀態：{status}',
    codeTitle: '修改編碼',
    moveTitle: '移動使用狀態',
    newCode: '新編碼',
    target: '移動到（按編碼或名稱尋找上級）',
    targets: '可選的上級',
    topLevel: '（一級，無上級）',
    moreTargets: '還有 {n} 個未列出，請輸入更多文字。',
    noTargets: '沒有符合的上級。',
    preview: '預覽',
    confirm: '確認修改',
    previewCaption: '將要改變的列（{n} 列），原值與新值並列：',
    previewNothing: '沒有任何列會改變。',
    previewStale: '編碼已改動，請重新預覽後再確認。',
    thStatus: '使用狀態',
    thColumn: '項目',
    thBefore: '原值',
    thAfter: '新值',
    insideOwnSubtree: '不能把使用狀態移到它自己或它的下級之下。',
    deleteTitle: '刪除使用狀態',
    deleteQuestion: '確定刪除使用狀態 {status}？',
    deleteConfirm: '刪除',
    created: '已新增 {code}。',
    saved: '已儲存 {code}。',
    codeChanged: '編碼已改為 {code}。',
    deleted: '已刪除 {code}。',
    loaded: '已讀取 {n} 個使用狀態。',
    unreachable: '無法連線到伺服器。',
    httpError: '伺服器傳回了 {status}。',
  },
  en: {
    title: 'Fixed-asset usage statuses',
    language: 'Language',
    signInTitle: 'Sign in',
    token: 'Access token',
    tokenHint: 'An administrator makes tokens with fastatus token add. The token is kept in this browser tab only and is forgotten when the tab closes.',
    signIn: 'Sign in',
    signOut: 'Sign out',
    signedOut: 'Signed out.',
    tokenMissing: 'Enter an access token.',
    treeTitle: 'Usage statuses',
    treeHint: 'Arrow keys move through the tree and open or close branches; F2 renames, M moves, Delete deletes.',
    filter: 'Find (code or name)',
    filterCount: '{n} found.',
    filterCapped: '{n} found, the first {shown} shown; type more to narrow it.',
    filterNone: 'Nothing found.',
    addTop: 'Add a top-level status',
    empty: 'There are no statuses yet.',
    detailTitle: 'Details',
    noSelection: 'Select a status in the tree.',
    addChild: 'Add beneath…',
    edit: 'Rename or depreciation…',
    changeCode: 'Change code…',
    move: 'Move to…',
    delete: 'Delete…',
    yes: 'Yes',
    no: 'No',
    'col.FID': 'ID',
    'col.FNumber': 'Code',
    'col.FName': 'Name',
    'col.FLevel': 'Level',
    'col.FParentID': 'Parent ID',
    'col.FDetail': 'Leaf (nothing beneath)',
    'col.FWhetherDepr': 'Depreciates',
    'col.FShortNumber': 'Short code',
    addTitle: 'Add a status',
    addUnder: 'Beneath: {status}',
    addAtTop: 'A top-level status (no parent)',
    code: 'Code',
    name: 'Name',
    depr: 'Depreciates',
    codeHint: 'A code beneath another is that code, ".", and a segment of its own, e.g. 01.02.',
    save: 'Save',
    cancel: 'Cancel',
    editTitle: 'Rename or change the depreciation flag',
    statusLine: 'Status: {status}',
    codeTitle: 'Change the code',
    moveTitle: 'Move a status',
    newCode: 'New code',
    target: 'Move under (find the parent by code or name)',
    targets: 'Possible parents',
    topLevel: '(top level, no parent)',
    moreTargets: '{n} more not listed; type more to narrow the list.',
    noTargets: 'No parent matches.',
    preview: 'Preview',
    confirm: 'Confirm the change',
    previewCaption: 'Rows that will change ({n}), old beside new:',
    previewNothing: 'No row would change.',
    previewStale: 'The code was edited; preview again before confirming.',
    thStatus: 'Status',
    thColumn: 'Column',
    thBefore: 'Before',
    thAfter: 'After',
    insideOwnSubtree: 'A status cannot move under itself or under a status beneath it.',
    deleteTitle: 'Delete a status',
    deleteQuestion: 'Delete the status {status}?',
    deleteConfirm: 'Delete',
    created: '{code} added.',
    saved: '{code} saved.',
    codeChanged: 'The code is now {code}.',
    deleted: '{code} deleted.',
    loaded: '{n} statuses read.',
    unreachable: 'The server cannot be reached.',
    httpError: 'The server answered {status}.',
  },
};

// The columns of t_FAStatus by their names as this page writes them; an
// engine may report them in another case (PostgreSQL in lower case).
const COLUMNS = ['FID', 'FNumber', 'FName', 'FLevel', 'FParentID', 'FDetail', 'FWhetherDepr',
  'FShortNumber'];
const FLAG_COLUMNS = new Set(['FDetail', 'FWhetherDepr']);
// The key of the top level among the branches: not a number, so that no
// FID, whatever the table holds, can be taken for it.
const TOP = 'top';
const TOKEN_KEY = 'fastatus.token';
const LANGUAGE_KEY = 'fastatus.language';
// Beyond these, a filter or a target list asks for more letters rather than
// building thousands of rows no one reads.
const MAX_MATCHES = 500;
const MAX_TARGETS = 200;

const $ = (id) => document.getElementById(id);

const state = {
  token: sessionStorage.getItem(TOKEN_KEY),
  language: 'zh-CN',
  rows: new Map(), // FID -> row
  searchText: new Map(), // FID -> code and name in lower case, for finding
  children: new Map(), // FID or TOP -> child FIDs in code order
  expanded: new Set(),
  selectedId: null,
  filter: null, // {text, matches, shown, ancestors, total}
  draggedId: null,
};

// ---------------------------------------------------------------- texts

function text(key, values = {}) {
  const template = TEXTS[state.language][key] ?? TEXTS.en[key] ?? key;
  return template.replace(/\{(\w+)\}/g, (whole, name) => String(values[name] ?? whole));
}

function preferredLanguage() {
  const stored = localStorage.getItem(LANGUAGE_KEY);
  if (stored && TEXTS[stored]) return stored;
  for (const tag of navigator.languages ?? []) {
    const lower = tag.toLowerCase();
    if (/^zh-(tw|hk|mo|hant)/.test(lower)) return 'zh-TW';
    if (lower.startsWith('zh')) return 'zh-CN';
    if (lower.startsWith('en')) return 'en';
  }
  return 'zh-CN';
}

function applyLanguage() {
  document.documentElement.lang = state.language;
  $('language').value = state.language;
  document.title = text('title');
  for (const element of document.querySelectorAll('[data-text]')) {
    element.textContent = text(element.dataset.text);
  }
  if (state.rows.size > 0) {
    renderFilterResult();
    renderDetail();
  }
}

function statusLabel(row) {
  return `${row.FNumber} ${row.FName ?? ''}`.trim();
}

function flagText(value) {
  if (value === null || value === undefined) return '—';
  return Number(value) !== 0 ? text('yes') : text('no');
}

function valueText(column, value) {
  if (FLAG_COLUMNS.has(column)) return flagText(value);
  if (value === null || value === undefined) return '—';
  // A parent is known to its users by its code, to the table by its id.
  const parent = column === 'FParentID' && state.rows.get(value);
  return parent ? `${value} (${parent.FNumber})` : String(value);
}

// ------------------------------------------------------------- messages

// Two live regions, present from the start so that screen readers announce
// what is put in them: refusals and failures at once (alert), what was done
// politely (status).
function showMessage(message) {
  $('notice').textContent = '';
  $('message').textContent = message;
}

function showNotice(message) {
  $('message').textContent = '';
  $('notice').textContent = message;
}

function clearMessages() {
  $('message').textContent = '';
  $('notice').textContent = '';
}

function dialogError(dialog, message) {
  dialog.querySelector('.dialog-error').textContent = message;
}

// ------------------------------------------------------------------ api

// A refusal or failure as the component words it: {"number", "source",
// "description"} in the language the request asked for.
class ComponentError extends Error {
  constructor(description, number, status) {
    super(description);
    this.number = number;
    this.status = status;
  }
}

// `path` is relative to the page, so that the page works behind a proxy
// that serves the program under a folder of its own.
async function api(method, path, body) {
  const headers = {
    Accept: 'application/json',
    'Accept-Language': state.language,
    Authorization: `Bearer ${state.token}`,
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
    if (response.status === 401) signOut(error.message);
    throw error;
  }
  return data;
}

// The names this page uses for an engine's column names, whatever their case.
function canonicalRow(row) {
  const result = {};
  for (const [key, value] of Object.entries(row)) {
    const known = COLUMNS.find((column) => column.toLowerCase() === key.toLowerCase());
    result[known ?? key] = value;
  }
  return result;
}

// -------------------------------------------------------------- the data

function compareCodes(a, b) {
  const left = state.rows.get(a).FNumber;
  const right = state.rows.get(b).FNumber;
  return left < right ? -1 : left > right ? 1 : 0;
}

function keepRows(list) {
  state.rows = new Map();
  state.searchText = new Map();
  state.children = new Map([[TOP, []]]);
  for (const raw of list) {
    const row = canonicalRow(raw);
    row.FNumber = String(row.FNumber ?? '');
    state.rows.set(row.FID, row);
    state.searchText.set(row.FID, `${row.FNumber}\u0000${row.FName ?? ''}`.toLowerCase());
  }
  for (const row of state.rows.values()) {
    const parent = parentOf(row.FID);
    if (!state.children.has(parent)) state.children.set(parent, []);
    state.children.get(parent).push(row.FID);
  }
  for (const ids of state.children.values()) ids.sort(compareCodes);
}

// A parent id that names no row (or the row itself) puts the status at the
// top, where it can still be seen and mended.
function parentOf(id) {
  const row = state.rows.get(id);
  return row && state.rows.has(row.FParentID) && row.FParentID !== id ? row.FParentID : TOP;
}

function ancestorsOf(id) {
  const ancestors = [];
  const seen = new Set([id]);
  for (let parent = parentOf(id); parent !== TOP && !seen.has(parent); parent = parentOf(parent)) {
    ancestors.push(parent);
    seen.add(parent);
  }
  return ancestors;
}

// Whether `id` is `root` or lies beneath it, by code: a move changes codes,
// and a code is what puts a status beneath another.
function isWithin(id, root) {
  const code = state.rows.get(id).FNumber;
  const rootCode = state.rows.get(root).FNumber;
  return code === rootCode || code.startsWith(`${rootCode}.`);
}

function childrenOf(id) {
  return state.children.get(id) ?? [];
}

// Reads the whole table again: after a write, what another user changed
// meanwhile shows as well.
async function loadTree() {
  $('tree').setAttribute('aria-busy', 'true');
  let list;
  try {
    list = await api('GET', 'api/statuses?columns=all');
  } finally {
    $('tree').setAttribute('aria-busy', 'false');
  }
  keepRows(list);
  if (state.selectedId !== null && !state.rows.has(state.selectedId)) state.selectedId = null;
  for (const id of [...state.expanded]) {
    if (!state.rows.has(id)) state.expanded.delete(id);
  }
  if (state.filter) computeFilter(state.filter.text);
  renderTree();
  renderDetail();
}

// ---------------------------------------------------------------- filter

function computeFilter(value) {
  const needle = value.trim().toLowerCase();
  if (!needle) {
    state.filter = null;
    return;
  }
  const all = [];
  for (const [id, searchText] of state.searchText) {
    if (searchText.includes(needle)) all.push(id);
  }
  all.sort(compareCodes);
  const matches = new Set(all.slice(0, MAX_MATCHES));
  const ancestors = new Set();
  for (const id of matches) {
    for (const ancestor of ancestorsOf(id)) ancestors.add(ancestor);
  }
  state.filter = {
    text: value, needle, matches, ancestors, total: all.length,
    shown: new Set([...matches, ...ancestors]),
  };
  // The branches that lead to a match open, and stay open once the filter
  // is cleared, so the status found is still in view.
  for (const id of ancestors) state.expanded.add(id);
}

function renderFilterResult() {
  const filter = state.filter;
  const result = $('filter-result');
  if (!filter) {
    result.textContent = '';
  } else if (filter.total === 0) {
    result.textContent = text('filterNone');
  } else if (filter.total > filter.matches.size) {
    result.textContent = text('filterCapped', { n: filter.total, shown: filter.matches.size });
  } else {
    result.textContent = text('filterCount', { n: filter.total });
  }
}

function applyFilter() {
  computeFilter($('filter').value);
  renderFilterResult();
  renderTree();
}

// Under a filter a branch leading to a match shows only what leads on to a
// match; a match itself opens onto all it holds.
function visibleChildren(id) {
  const filter = state.filter;
  if (!filter) return childrenOf(id);
  if (id === TOP || filter.ancestors.has(id)) {
    return childrenOf(id).filter((child) => filter.shown.has(child));
  }
  return childrenOf(id);
}

// ------------------------------------------------------------------ tree

function nodeId(id) {
  return `status-${id}`;
}

function itemOf(id) {
  return document.getElementById(nodeId(id));
}

function appendText(parent, className, value, highlight) {
  const span = document.createElement('span');
  span.className = className;
  const at = highlight ? value.toLowerCase().indexOf(highlight) : -1;
  if (at < 0) {
    span.textContent = value;
  } else {
    const mark = document.createElement('mark');
    mark.textContent = value.slice(at, at + highlight.length);
    span.append(value.slice(0, at), mark, value.slice(at + highlight.length));
  }
  parent.append(span);
}

function buildItem(id, level, position, count) {
  const row = state.rows.get(id);
  const kids = childrenOf(id);
  const item = document.createElement('li');
  item.id = nodeId(id);
  item.dataset.id = String(id);
  item.setAttribute('role', 'treeitem');
  item.setAttribute('aria-level', String(level));
  item.setAttribute('aria-setsize', String(count));
  item.setAttribute('aria-posinset', String(position));
  item.setAttribute('aria-selected', String(id === state.selectedId));
  item.tabIndex = -1;
  item.draggable = true;
  item.className = kids.length > 0 ? 'branch' : 'leaf';

  const line = document.createElement('div');
  line.className = 'row';
  // The item's name is its own line, not the branch beneath it.
  line.id = `${item.id}-label`;
  item.setAttribute('aria-labelledby', line.id);
  const toggle = document.createElement('span');
  toggle.className = 'toggle';
  toggle.setAttribute('aria-hidden', 'true');
  line.append(toggle);
  const highlight = state.filter && state.filter.matches.has(id) ? state.filter.needle : null;
  appendText(line, 'code', String(row.FNumber), highlight);
  appendText(line, 'name', String(row.FName ?? ''), highlight);
  if (kids.length > 0) {
    const counter = document.createElement('span');
    counter.className = 'count';
    counter.setAttribute('aria-hidden', 'true');
    counter.textContent = `(${kids.length})`;
    line.append(counter);
  }
  item.append(line);

  if (kids.length > 0) {
    const open = state.expanded.has(id);
    item.setAttribute('aria-expanded', String(open));
    toggle.textContent = open ? '▾' : '▸';
    if (open) item.append(buildGroup(id, level + 1));
  } else {
    toggle.textContent = '•';
  }
  return item;
}

// The items of one branch. Only open branches are built, so a tree of ten
// thousand statuses costs what is on screen, not what is stored.
function buildGroup(id, level) {
  const group = document.createElement(id === TOP ? 'div' : 'ul');
  if (id !== TOP) group.setAttribute('role', 'group');
  const kids = visibleChildren(id);
  const fragment = document.createDocumentFragment();
  kids.forEach((child, index) => fragment.append(buildItem(child, level, index + 1, kids.length)));
  group.append(fragment);
  return group;
}

// Rebuilds the rows. The items are new elements, so the focus is put back
// on the status that had it (a filter that applies late, a refresh after a
// write), or on the selected one; a keyboard user stays where they were.
function renderTree() {
  const tree = $('tree');
  const hadFocus = tree.contains(document.activeElement);
  const focused = hadFocus ? document.activeElement.closest('[role="treeitem"]') : null;
  const group = buildGroup(TOP, 1);
  tree.replaceChildren(...group.childNodes);
  tree.dataset.filter = state.filter?.needle ?? '';
  $('tree-empty').hidden = state.rows.size > 0;
  const focusable = (focused && itemOf(Number(focused.dataset.id)))
    || (state.selectedId !== null && itemOf(state.selectedId))
    || visibleItems()[0];
  if (focusable) {
    focusable.tabIndex = 0;
    if (hadFocus) focusable.focus();
  }
}

function visibleItems() {
  // An item is visible when every branch above it is open.
  return [...$('tree').querySelectorAll('[role="treeitem"]')].filter((item) => {
    for (let group = item.parentElement; group && group.id !== 'tree';
      group = group.parentElement) {
      if (group.getAttribute('aria-expanded') === 'false') return false;
    }
    return true;
  });
}

function setExpanded(id, open) {
  const item = itemOf(id);
  if (!item || !item.hasAttribute('aria-expanded')) return;
  if (open) state.expanded.add(id); else state.expanded.delete(id);
  item.setAttribute('aria-expanded', String(open));
  item.querySelector(':scope > .row > .toggle').textContent = open ? '▾' : '▸';
  const group = item.querySelector(':scope > [role="group"]');
  if (open && !group) {
    item.append(buildGroup(id, Number(item.getAttribute('aria-level')) + 1));
  } else if (group) {
    group.hidden = !open;
  }
}

function focusItem(item) {
  if (!item) return;
  for (const other of $('tree').querySelectorAll('[role="treeitem"][tabindex="0"]')) {
    other.tabIndex = -1;
  }
  item.tabIndex = 0;
  item.focus();
  item.scrollIntoView({ block: 'nearest' });
  select(Number(item.dataset.id));
}

function select(id) {
  if (state.selectedId === id) return;
  const previous = state.selectedId !== null && itemOf(state.selectedId);
  if (previous) previous.setAttribute('aria-selected', 'false');
  state.selectedId = id;
  const item = itemOf(id);
  if (item) item.setAttribute('aria-selected', 'true');
  renderDetail();
}

// Opens every branch above `id` and puts the focus on it.
function reveal(id) {
  for (const ancestor of ancestorsOf(id).reverse()) setExpanded(ancestor, true);
  const item = itemOf(id);
  if (item) focusItem(item); else select(id);
}

function onTreeKey(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (!item) return;
  const id = Number(item.dataset.id);
  const items = visibleItems();
  const at = items.indexOf(item);
  const expandable = item.hasAttribute('aria-expanded');
  const open = item.getAttribute('aria-expanded') === 'true';
  const handlers = {
    ArrowDown: () => focusItem(items[at + 1]),
    ArrowUp: () => focusItem(items[at - 1]),
    Home: () => focusItem(items[0]),
    End: () => focusItem(items[items.length - 1]),
    ArrowRight: () => {
      if (expandable && !open) setExpanded(id, true);
      else if (open) focusItem(item.querySelector('[role="group"] > [role="treeitem"]'));
    },
    ArrowLeft: () => {
      if (open) setExpanded(id, false);
      else focusItem(item.parentElement.closest('[role="treeitem"]'));
    },
    Enter: () => { if (expandable) setExpanded(id, !open); },
    F2: () => openEditDialog(),
    Delete: () => openDeleteDialog(),
    m: () => openCodeDialog('move'),
    M: () => openCodeDialog('move'),
  };
  const handler = handlers[event.key];
  if (!handler || event.altKey || event.ctrlKey || event.metaKey) return;
  event.preventDefault();
  handler();
}

function onTreeClick(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (!item) return;
  if (event.target.classList.contains('toggle') && item.hasAttribute('aria-expanded')) {
    setExpanded(Number(item.dataset.id), item.getAttribute('aria-expanded') !== 'true');
  }
  focusItem(item);
}

function onTreeDoubleClick(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (item && item.hasAttribute('aria-expanded')) {
    setExpanded(Number(item.dataset.id), item.getAttribute('aria-expanded') !== 'true');
  }
}

// Dragging a status onto another opens the move with that parent chosen;
// nothing is written before the preview is confirmed.
function onDragStart(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (!item) return;
  state.draggedId = Number(item.dataset.id);
  event.dataTransfer.setData('text/plain', String(state.rows.get(state.draggedId).FNumber));
  event.dataTransfer.effectAllowed = 'move';
}

function onDragOver(event) {
  const item = event.target.closest('[role="treeitem"]');
  if (state.draggedId === null || !item) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'move';
  for (const other of $('tree').querySelectorAll('.drop-target')) {
    if (other !== item) other.classList.remove('drop-target');
  }
  item.classList.add('drop-target');
}

function clearDropTargets() {
  for (const other of $('tree').querySelectorAll('.drop-target')) {
    other.classList.remove('drop-target');
  }
}

function onDrop(event) {
  const item = event.target.closest('[role="treeitem"]');
  const dragged = state.draggedId;
  state.draggedId = null;
  clearDropTargets();
  if (dragged === null || !item) return;
  event.preventDefault();
  select(dragged);
  openCodeDialog('move', Number(item.dataset.id));
}

function onDragEnd() {
  state.draggedId = null;
  clearDropTargets();
}

// ---------------------------------------------------------------- detail

function selectedRow() {
  return state.selectedId === null ? null : state.rows.get(state.selectedId);
}

function renderDetail() {
  const row = selectedRow();
  $('detail-empty').hidden = row !== null && row !== undefined;
  $('detail').hidden = !row;
  $('actions').hidden = !row;
  if (!row) return;
  const list = $('detail');
  const entries = [];
  const columns = [...COLUMNS.filter((column) => column in row),
    ...Object.keys(row).filter((key) => !COLUMNS.includes(key))];
  for (const column of columns) {
    const term = document.createElement('dt');
    const label = TEXTS.en[`col.${column}`] ? text(`col.${column}`) : column;
    term.append(label);
    const name = document.createElement('span');
    name.className = 'column';
    name.textContent = column;
    term.append(name);
    const value = document.createElement('dd');
    value.dataset.column = column;
    value.textContent = valueText(column, row[column]);
    entries.push(term, value);
  }
  list.replaceChildren(...entries);
}

// ---------------------------------------------------------------- dialogs

function openDialog(dialog) {
  clearMessages();
  dialogError(dialog, '');
  dialog.returnFocus = document.activeElement;
  dialog.showModal();
}

function closeDialog(dialog) {
  dialog.close();
}

// The focus goes back to what opened the dialog, or, when a write has
// replaced it, to the selected status.
function onDialogClose(event) {
  const opener = event.target.returnFocus;
  const back = opener && document.contains(opener)
    ? opener
    : state.selectedId !== null && itemOf(state.selectedId);
  if (back) back.focus();
}

// Runs `work` for a dialog's form, one at a time (a second press while a
// call is out does nothing), and shows a refusal in the dialog, in the
// component's words. Buttons stay enabled, so the focus stays where it is.
async function runInDialog(dialog, work) {
  if (dialog.busy) return;
  dialog.busy = true;
  dialog.setAttribute('aria-busy', 'true');
  try {
    await work();
  } catch (error) {
    if (error instanceof ComponentError) {
      if (dialog.open) dialogError(dialog, error.message);
      else showMessage(error.message);
    } else {
      throw error;
    }
  } finally {
    dialog.busy = false;
    dialog.removeAttribute('aria-busy');
  }
}

async function afterWrite(dialog, message, selectId) {
  closeDialog(dialog);
  if (selectId !== undefined) state.selectedId = selectId;
  await loadTree();
  if (state.selectedId !== null) reveal(state.selectedId);
  showNotice(message);
}

function openAddDialog(underSelected) {
  const parent = underSelected ? selectedRow() : null;
  const dialog = $('add-dialog');
  $('add-parent').textContent = parent
    ? text('addUnder', { status: statusLabel(parent) })
    : text('addAtTop');
  $('add-code').value = parent ? `${parent.FNumber}.` : '';
  $('add-name').value = '';
  $('add-depr').checked = parent ? Number(parent.FWhetherDepr) !== 0 : false;
  openDialog(dialog);
  $('add-code').focus();
  const end = $('add-code').value.length;
  $('add-code').setSelectionRange(end, end);
}

function submitAdd(event) {
  event.preventDefault();
  const dialog = $('add-dialog');
  const code = $('add-code').value.trim();
  runInDialog(dialog, async () => {
    const created = await api('POST', 'api/statuses', {
      FNumber: code,
      FName: $('add-name').value,
      FWhetherDepr: $('add-depr').checked ? 1 : 0,
    });
    await afterWrite(dialog, text('created', { code }), created.id);
  });
}

function openEditDialog() {
  const row = selectedRow();
  if (!row) return;
  $('edit-status').textContent = text('statusLine', { status: statusLabel(row) });
  $('edit-name').value = row.FName ?? '';
  $('edit-depr').checked = Number(row.FWhetherDepr) !== 0;
  openDialog($('edit-dialog'));
  $('edit-name').focus();
  $('edit-name').select();
}

function submitEdit(event) {
  event.preventDefault();
  const dialog = $('edit-dialog');
  const row = selectedRow();
  runInDialog(dialog, async () => {
    await api('PATCH', `api/statuses/${row.FID}`, {
      FName: $('edit-name').value,
      FWhetherDepr: $('edit-depr').checked ? 1 : 0,
    });
    await afterWrite(dialog, text('saved', { code: row.FNumber }), row.FID);
  });
}

function openDeleteDialog() {
  const row = selectedRow();
  if (!row) return;
  $('delete-question').textContent = text('deleteQuestion', { status: statusLabel(row) });
  openDialog($('delete-dialog'));
  $('delete-dialog').querySelector('.cancel').focus();
}

function submitDelete(event) {
  event.preventDefault();
  const dialog = $('delete-dialog');
  const row = selectedRow();
  runInDialog(dialog, async () => {
    await api('DELETE', `api/statuses/${row.FID}`);
    const parent = parentOf(row.FID);
    const next = parent === TOP ? null : parent;
    await afterWrite(dialog, text('deleted', { code: row.FNumber }), next);
  });
}

// -------------------------------------------------- change a code, move

// What the code dialog is doing: the status, the mode, the target chosen,
// and the code whose preview is on screen (only that code can be confirmed).
const codeChange = { id: null, mode: 'code', targetId: null, previewed: null, active: -1 };

function openCodeDialog(mode, targetId = null) {
  const row = selectedRow();
  if (!row) return;
  Object.assign(codeChange, { id: row.FID, mode, targetId: null, previewed: null, active: -1 });
  const dialog = $('code-dialog');
  $('code-title').textContent = text(mode === 'move' ? 'moveTitle' : 'codeTitle');
  $('code-status').textContent = text('statusLine', { status: statusLabel(row) });
  $('target-picker').hidden = mode !== 'move';
  $('new-code').value = row.FNumber;
  $('target-search').value = '';
  clearPreview();
  openDialog(dialog);
  if (mode === 'move') {
    renderTargets();
    if (targetId !== null) chooseTarget(targetId);
    else $('target-search').focus();
  } else {
    $('new-code').focus();
    $('new-code').select();
  }
}

function clearPreview() {
  $('preview').replaceChildren();
  codeChange.previewed = null;
  $('confirm-code').disabled = true;
}

// The targets a move offers: the top level, then every status matching the
// search (a status inside the moved one is listed but refused when chosen,
// so that the refusal is explained rather than the row missing).
function targetCandidates() {
  const needle = $('target-search').value.trim().toLowerCase();
  const all = [];
  for (const [id, searchText] of state.searchText) {
    if (id !== codeChange.id && (!needle || searchText.includes(needle))) all.push(id);
  }
  all.sort(compareCodes);
  const ids = all.slice(0, MAX_TARGETS);
  return { ids: needle ? ids : [TOP, ...ids], more: all.length - ids.length };
}

function renderTargets() {
  const { ids, more } = targetCandidates();
  const list = $('target-list');
  const options = ids.map((id, index) => {
    const option = document.createElement('li');
    option.id = `target-${id}`;
    option.dataset.id = String(id);
    option.setAttribute('role', 'option');
    option.setAttribute('aria-selected', String(id === codeChange.targetId));
    option.textContent = id === TOP ? text('topLevel') : statusLabel(state.rows.get(id));
    if (index === codeChange.active) option.classList.add('active');
    return option;
  });
  if (options.length === 0) {
    const none = document.createElement('li');
    none.className = 'hint';
    none.textContent = text('noTargets');
    options.push(none);
  }
  list.replaceChildren(...options);
  $('target-more').hidden = more <= 0;
  $('target-more').textContent = text('moreTargets', { n: more });
  updateActiveOption();
}

function targetOf(option) {
  return option.dataset.id === TOP ? TOP : Number(option.dataset.id);
}

function targetOptions() {
  return [...$('target-list').querySelectorAll('[role="option"]')];
}

function updateActiveOption() {
  const options = targetOptions();
  options.forEach((option, index) => {
    option.classList.toggle('active', index === codeChange.active);
  });
  const active = options[codeChange.active];
  if (active) {
    $('target-search').setAttribute('aria-activedescendant', active.id);
    active.scrollIntoView({ block: 'nearest' });
  } else {
    $('target-search').removeAttribute('aria-activedescendant');
  }
}

function onTargetKey(event) {
  const options = targetOptions();
  if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    event.preventDefault();
    const step = event.key === 'ArrowDown' ? 1 : -1;
    codeChange.active = Math.max(0, Math.min(options.length - 1, codeChange.active + step));
    updateActiveOption();
  } else if (event.key === 'Enter' && options[codeChange.active]) {
    event.preventDefault();
    chooseTarget(targetOf(options[codeChange.active]));
  }
}

function onTargetSearch() {
  codeChange.active = -1;
  renderTargets();
}

// Proposes the new code under the target and previews it at once, unless
// the target lies inside the status itself: that is refused here, before
// anything is sent.
function chooseTarget(targetId) {
  const dialog = $('code-dialog');
  const row = state.rows.get(codeChange.id);
  codeChange.targetId = targetId;
  renderTargets();
  clearPreview();
  if (targetId !== TOP && isWithin(targetId, codeChange.id)) {
    dialogError(dialog, text('insideOwnSubtree'));
    return;
  }
  dialogError(dialog, '');
  const shortCode = row.FShortNumber ?? String(row.FNumber).split('.').pop();
  $('new-code').value =
    targetId === TOP ? shortCode : `${state.rows.get(targetId).FNumber}.${shortCode}`;
  requestPreview();
}

function insideOwnSubtree(code) {
  const own = String(state.rows.get(codeChange.id).FNumber);
  return code.startsWith(`${own}.`);
}

function requestPreview() {
  const dialog = $('code-dialog');
  const code = $('new-code').value.trim();
  clearPreview();
  if (insideOwnSubtree(code)) {
    dialogError(dialog, text('insideOwnSubtree'));
    return;
  }
  dialogError(dialog, '');
  runInDialog(dialog, async () => {
    const answer = await api('PATCH', `api/statuses/${codeChange.id}?dryRun=1`, { FNumber: code });
    renderPreview(answer.changes ?? [], code);
  });
}

function renderPreview(changes, code) {
  const box = $('preview');
  if (changes.length === 0) {
    const none = document.createElement('p');
    none.textContent = text('previewNothing');
    box.replaceChildren(none);
    return;
  }
  const table = document.createElement('table');
  table.id = 'preview-table';
  const caption = table.createCaption();
  caption.textContent = text('previewCaption', { n: changes.length });
  const head = table.createTHead().insertRow();
  for (const key of ['thStatus', 'thColumn', 'thBefore', 'thAfter']) {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.textContent = text(key);
    head.append(cell);
  }
  const body = table.createTBody();
  for (const change of changes) {
    const id = change.FID ?? change.fid;
    const before = canonicalRow(change.before ?? {});
    const after = canonicalRow(change.after ?? {});
    const columns = Object.keys(after);
    const known = state.rows.get(id);
    columns.forEach((column, index) => {
      const line = body.insertRow();
      line.dataset.id = String(id);
      line.dataset.column = column;
      if (index === 0) {
        const name = document.createElement('th');
        name.scope = 'rowgroup';
        name.rowSpan = columns.length;
        name.textContent = known ? statusLabel(known) : `FID ${id}`;
        line.append(name);
      }
      const label = line.insertCell();
      label.textContent = TEXTS.en[`col.${column}`] ? text(`col.${column}`) : column;
      for (const [side, values] of [['before', before], ['after', after]]) {
        const cell = line.insertCell();
        cell.className = side;
        cell.dataset.value = JSON.stringify(values[column] ?? null);
        cell.textContent = valueText(column, values[column]);
      }
    });
  }
  box.replaceChildren(table);
  codeChange.previewed = code;
  $('confirm-code').disabled = false;
}

function onNewCodeInput() {
  if (codeChange.previewed !== null && $('new-code').value.trim() !== codeChange.previewed) {
    clearPreview();
    dialogError($('code-dialog'), text('previewStale'));
  }
}

function confirmCodeChange() {
  const dialog = $('code-dialog');
  const code = codeChange.previewed;
  if (code === null) return;
  runInDialog(dialog, async () => {
    await api('PATCH', `api/statuses/${codeChange.id}`, { FNumber: code });
    await afterWrite(dialog, text('codeChanged', { code }), codeChange.id);
  });
}

// ------------------------------------------------------ sign in and out

function showWorkspace(signedIn) {
  $('sign-in').hidden = signedIn;
  $('workspace').hidden = !signedIn;
  $('sign-out').hidden = !signedIn;
}

async function signIn(event) {
  event.preventDefault();
  const token = $('token').value.trim();
  if (!token) {
    showMessage(text('tokenMissing'));
    $('token').focus();
    return;
  }
  state.token = token;
  await start();
}

async function start() {
  clearMessages();
  // The field is emptied either way: a refused token is typed afresh
  // rather than kept in the page.
  $('token').value = '';
  try {
    await loadTree();
  } catch (error) {
    if (!(error instanceof ComponentError)) throw error;
    showMessage(error.message);
    $('token').focus();
    return;
  }
  sessionStorage.setItem(TOKEN_KEY, state.token);
  showWorkspace(true);
  showNotice(text('loaded', { n: state.rows.size }));
  const first = state.selectedId !== null ? itemOf(state.selectedId) : visibleItems()[0];
  if (first) first.focus(); else $('add-top').focus();
}

function signOut(reason) {
  sessionStorage.removeItem(TOKEN_KEY);
  state.token = null;
  state.rows = new Map();
  state.children = new Map();
  state.expanded.clear();
  state.selectedId = null;
  state.filter = null;
  $('filter').value = '';
  $('tree').replaceChildren();
  $('detail').replaceChildren();
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close();
  showWorkspace(false);
  if (reason) showMessage(reason); else showNotice(text('signedOut'));
  $('token').focus();
}

// ------------------------------------------------------------------ wiring

function debounce(work, delay) {
  let timer = null;
  return () => {
    clearTimeout(timer);
    timer = setTimeout(work, delay);
  };
}

function wire() {
  $('language').addEventListener('change', () => {
    state.language = $('language').value;
    localStorage.setItem(LANGUAGE_KEY, state.language);
    clearMessages();
    applyLanguage();
  });
  $('sign-in-form').addEventListener('submit', signIn);
  $('sign-out').addEventListener('click', () => signOut());
  $('filter').addEventListener('input', debounce(applyFilter, 150));
  $('filter').addEventListener('keydown', (event) => {
    // Down from the filter goes to the first status found, for the text as
    // typed even when the pause that applies it has not passed yet.
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      if ((state.filter?.text ?? '') !== $('filter').value) applyFilter();
      const first = state.filter ? [...state.filter.matches][0] : null;
      if (first !== null && first !== undefined) reveal(first); else focusItem(visibleItems()[0]);
    }
  });
  const tree = $('tree');
  tree.addEventListener('keydown', onTreeKey);
  tree.addEventListener('click', onTreeClick);
  tree.addEventListener('dblclick', onTreeDoubleClick);
  tree.addEventListener('dragstart', onDragStart);
  tree.addEventListener('dragover', onDragOver);
  tree.addEventListener('drop', onDrop);
  tree.addEventListener('dragend', onDragEnd);
  $('add-top').addEventListener('click', () => openAddDialog(false));
  $('add-child').addEventListener('click', () => openAddDialog(true));
  $('edit').addEventListener('click', openEditDialog);
  $('change-code').addEventListener('click', () => openCodeDialog('code'));
  $('move').addEventListener('click', () => openCodeDialog('move'));
  $('delete').addEventListener('click', openDeleteDialog);
  $('add-form').addEventListener('submit', submitAdd);
  $('edit-form').addEventListener('submit', submitEdit);
  $('delete-form').addEventListener('submit', submitDelete);
  $('code-form').addEventListener('submit', (event) => {
    event.preventDefault();
    requestPreview();
  });
  $('confirm-code').addEventListener('click', confirmCodeChange);
  $('new-code').addEventListener('input', onNewCodeInput);
  $('target-search').addEventListener('input', onTargetSearch);
  $('target-search').addEventListener('keydown', onTargetKey);
  $('target-list').addEventListener('click', (event) => {
    const option = event.target.closest('[role="option"]');
    if (option) chooseTarget(targetOf(option));
  });
  for (const dialog of document.querySelectorAll('dialog')) {
    dialog.addEventListener('close', onDialogClose);
    dialog.querySelector('.cancel').addEventListener('click', () => closeDialog(dialog));
  }
}

wire();
state.language = preferredLanguage();
applyLanguage();
showWorkspace(false);
if (state.token) start(); else $('token').focus();
