// The page's texts in its three languages, and the wording of the values it
// shows. A text missing from a language falls back to English, then to its
// key, so a gap shows rather than breaking the page.
import { state } from './state.js';

const LANGUAGE_KEY = 'fastatus.language';
const FLAG_COLUMNS = new Set(['FDetail', 'FWhetherDepr']);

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
    cards: '使用它的卡片',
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
    cards: '使用它的卡片',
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
    cards: 'Cards using it',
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

export function text(key, values = {}) {
  const template = TEXTS[state.language][key] ?? TEXTS.en[key] ?? key;
  return template.replace(/\{(\w+)\}/g, (whole, name) => String(values[name] ?? whole));
}

export function preferredLanguage() {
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

// The choice outlives the tab, unlike the token: it is no secret.
export function rememberLanguage(language) {
  localStorage.setItem(LANGUAGE_KEY, language);
}

// A column this page has no label for (one a newer service adds) shows
// under its own name.
export function columnLabel(column) {
  return TEXTS.en[`col.${column}`] ? text(`col.${column}`) : column;
}

export function statusLabel(row) {
  return `${row.FNumber} ${row.FName ?? ''}`.trim();
}

function flagText(value) {
  if (value === null || value === undefined) return '—';
  return Number(value) !== 0 ? text('yes') : text('no');
}

export function valueText(column, value) {
  if (FLAG_COLUMNS.has(column)) return flagText(value);
  if (value === null || value === undefined) return '—';
  // A parent is known to its users by its code, to the table by its id.
  const parent = column === 'FParentID' && state.rows.get(value);
  return parent ? `${value} (${parent.FNumber})` : String(value);
}
