#!/usr/bin/python3
"""The page of `fastatus serve` as an accountant uses it: headless Chromium
against the real program on a loopback port, on a fresh SQLite database, and
on a fresh PostgreSQL database too when scripts/with-postgres.sh has started
a server.

    page_test.py FASTATUS_BINARY SCREENSHOT_FOLDER [unittest arguments]

What the page shows is checked against what the table holds, read through
the service's own API. Every request the browser makes is recorded from
Chrome's performance log (the DevTools Network events), and each test ends
by checking that none went to another host and that the page raised no
script error and broke no rule of its content security policy.

Needs /usr/bin/chromium, /usr/bin/chromedriver and Debian's python3-selenium;
without them it exits with 77, which ctest reports as skipped.
"""

import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
SKIPPED = 77

try:
    from selenium import webdriver
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.common.exceptions import StaleElementReferenceException
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support import expected_conditions as ec
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    webdriver = None

# A server built with AddressSanitizer on a busy two-core machine answers a
# write in well under a second; this bounds a wait that should never end.
WAIT_SECONDS = 30

BINARY = None
SCREENSHOTS = None


def waiting(driver):
    """A wait whose conditions look their elements up afresh on every poll:
    a reference the page threw away while rebuilding its rows reads as
    "not yet", not as a failure."""
    return WebDriverWait(driver, WAIT_SECONDS,
                         ignored_exceptions=(StaleElementReferenceException,))


# The columns by the names the page and these tests use; PostgreSQL reports
# them in lower case.
COLUMNS = {name.lower(): name for name in (
    'FID', 'FNumber', 'FName', 'FLevel', 'FParentID', 'FDetail', 'FWhetherDepr', 'FShortNumber')}


def canonical(value):
    if isinstance(value, list):
        return [canonical(item) for item in value]
    if isinstance(value, dict):
        return {COLUMNS.get(key.lower(), key): canonical(item) for key, item in value.items()}
    return value


def postgres_server():
    """The PostgreSQL server that scripts/with-postgres.sh started, if any."""
    if not os.environ.get('FASTATUS_PG_PORT'):
        return None
    return {key: os.environ.get('FASTATUS_PG_' + key.upper(), '')
            for key in ('host', 'port', 'user', 'password')}


class Database:
    """A fresh database for one server: a SQLite file in `folder`, or a new
    database on the PostgreSQL server, dropped by drop()."""

    def __init__(self, folder, name, engine):
        self.engine = engine
        if engine == 'sqlite':
            self.dsn = ('ConnectString={Provider=SQLite;Data Source=%s};LANGUAGE=CHS;UserID=1;'
                        'DBMS Name=SQLite;DBMS Version=3' % os.path.join(folder, name + '.db'))
            return
        self.server = postgres_server()
        self.name = 'fapage_%d_%s' % (os.getpid(), name)
        self.psql('CREATE DATABASE ' + self.name)
        self.dsn = ('ConnectString={Provider=PostgreSQL;host=%(host)s;port=%(port)s;dbname=%(db)s;'
                    'user=%(user)s;password=%(password)s};LANGUAGE=CHS;UserID=1;'
                    'DBMS Name=PostgreSQL;DBMS Version=15' % dict(self.server, db=self.name))

    def psql(self, statement):
        server = self.server
        subprocess.run(
            ['psql', '-X', '-q', '-v', 'ON_ERROR_STOP=1', '-h', server['host'], '-p',
             server['port'], '-U', server['user'], '-d', 'postgres', '-c', statement],
            check=True, capture_output=True, env=dict(os.environ, PGPASSWORD=server['password']))

    def drop(self):
        if self.engine == 'postgresql':
            self.psql('DROP DATABASE IF EXISTS %s WITH (FORCE)' % self.name)


class StatusService:
    """`fastatus serve` on a fresh database of its own, stopped by stop()."""

    def __init__(self, database, folder, name, import_file=None):
        self.dsn = database.dsn
        self.run('init', '--sample' if import_file is None else None)
        if import_file is not None:
            self.run('import', import_file)
        self.token = json.loads(self.run('--json', 'token', 'add', '--user', '1'))['token']
        self.log = open(os.path.join(folder, name + '-serve.log'), 'wb')
        self.process = subprocess.Popen(
            [BINARY, '--dsn', self.dsn, 'serve', '--listen', '127.0.0.1:0'],
            stdout=subprocess.PIPE, stderr=self.log)
        line = self.process.stdout.readline().decode()
        if not line.startswith('listening on http://127.0.0.1:'):
            raise RuntimeError('fastatus serve did not start: %r' % line)
        self.port = int(line.strip().rsplit(':', 1)[1])
        self.base = 'http://127.0.0.1:%d' % self.port

    def run(self, *args):
        command = [BINARY, '--dsn', self.dsn] + [a for a in args if a is not None]
        return subprocess.run(command, check=True, capture_output=True, text=True).stdout

    def call(self, method, path, language='en', token=None):
        """The API's answer as JSON, or (status, error body) for a refusal."""
        request = urllib.request.Request(self.base + path, method=method, headers={
            'Authorization': 'Bearer ' + (token or self.token), 'Accept-Language': language})
        try:
            with urllib.request.urlopen(request, timeout=WAIT_SECONDS) as answer:
                return canonical(json.load(answer))
        except urllib.error.HTTPError as error:
            return error.code, json.load(error)

    def table(self):
        """Every row of the table by id."""
        return {row['FID']: row for row in self.call('GET', '/api/statuses?columns=all')}

    def by_code(self, code):
        return self.call('GET', '/api/statuses/by-number/' + urllib.parse.quote(code, safe=''))

    def stop(self):
        """Stops the server; raises unless it ended cleanly (a sanitizer's
        finding in the server also ends it otherwise)."""
        self.process.terminate()
        status = self.process.wait(timeout=WAIT_SECONDS)
        self.process.stdout.close()
        self.log.close()
        if status != 0:
            with open(self.log.name, encoding='utf-8', errors='replace') as log:
                raise RuntimeError('fastatus serve exited with %d:\n%s'
                                   % (status, log.read()[-4000:]))


class Browser:
    """Headless Chromium with the performance log on, and what it requested."""

    def __init__(self, folder):
        options = Options()
        options.binary_location = CHROMIUM
        for argument in ('--headless=new', '--no-sandbox', '--disable-dev-shm-usage',
                         '--disable-gpu', '--window-size=1280,900', '--no-first-run',
                         '--disable-background-networking', '--disable-component-update',
                         '--disable-default-apps', '--disable-extensions', '--disable-sync',
                         '--lang=en-US', '--user-data-dir=' + os.path.join(folder, 'chromium')):
            options.add_argument(argument)
        options.set_capability('goog:loggingPrefs', {'performance': 'ALL', 'browser': 'ALL'})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.requests = []  # (method, url, headers) of every request the page sent
        self.origin = None

    def collect(self):
        """The requests of documents from `origin` (set by the test): the
        browser's own, such as its new-tab page, are not the page's."""
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] != 'Network.requestWillBeSent':
                continue
            params = message['params']
            request = params['request']
            document = params.get('documentURL', '')
            if document.startswith(self.origin + '/') or request['url'].startswith(self.origin):
                self.requests.append((request['method'], request['url'], request['headers']))
        return self.requests

    def console(self):
        return [entry['message'] for entry in self.driver.get_log('browser')]

    def quit(self):
        self.driver.quit()


def start(test_class, name, engine='sqlite', import_file=None):
    """A database, a server and a browser for the tests of `test_class`,
    each done away with when they end, even when starting another failed."""
    folder = tempfile.mkdtemp(prefix='fastatus-page-')
    test_class.addClassCleanup(shutil.rmtree, folder, ignore_errors=True)
    if import_file is not None:
        import_file = import_file(folder)
    database = Database(folder, name, engine)
    test_class.addClassCleanup(database.drop)
    test_class.engine = engine
    test_class.service = StatusService(database, folder, name, import_file)
    test_class.addClassCleanup(test_class.service.stop)
    test_class.browser = Browser(folder)
    test_class.addClassCleanup(test_class.browser.quit)
    test_class.browser.origin = test_class.service.base
    test_class.driver = test_class.browser.driver


class PageTest(unittest.TestCase):
    """The sample tree on SQLite."""

    @classmethod
    def setUpClass(cls):
        start(cls, 'sample')

    def setUp(self):
        self.browser.collect()
        self.browser.requests.clear()
        self.browser.console()
        # A fresh tab's state: no token, no language chosen. The storage is
        # cleared from a document of the server that runs no script, so that
        # the page of the test before, still signing in, cannot put its
        # token back meanwhile.
        self.driver.get(self.service.base + '/favicon.svg')
        self.driver.execute_script('sessionStorage.clear(); localStorage.clear();')
        self.driver.get(self.service.base + '/')
        self.wait = waiting(self.driver)

    def tearDown(self):
        self.assert_only_this_server_was_asked(self.service)
        problems = [line for line in self.browser.console()
                    if 'Content Security Policy' in line or 'Uncaught' in line]
        self.assertEqual(problems, [])

    # ------------------------------------------------------------ helpers

    def assert_only_this_server_was_asked(self, service):
        requests = self.browser.collect()
        self.assertTrue(requests)
        for _, url, _ in requests:
            parts = urllib.parse.urlsplit(url)
            self.assertEqual((parts.scheme, parts.hostname, parts.port),
                             ('http', '127.0.0.1', service.port), url)

    def api_requests(self, method, path_start):
        return [(url, headers) for m, url, headers in self.browser.collect()
                if m == method and urllib.parse.urlsplit(url).path.startswith(path_start)]

    def element(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def visible(self, element_id):
        return self.wait.until(ec.visibility_of_element_located((By.ID, element_id)))

    def item(self, service, code):
        """The tree item of a code, once the tree shows it."""
        status_id = service.by_code(code)['FID']
        return self.visible('status-%d' % status_id)

    def sign_in(self, service):
        self.visible('token').send_keys(service.token + Keys.ENTER)
        self.visible('workspace')
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#tree [role="treeitem"]'))

    def choose_language(self, label):
        Select(self.element('language')).select_by_visible_text(label)

    def find(self, text):
        """Types into the filter as a user does (an emptied filter included),
        and waits for the rows the text leaves: the page rebuilds them after
        a pause, so an item taken before then would be thrown away."""
        box = self.element('filter')
        box.send_keys(Keys.CONTROL, 'a')
        box.send_keys(text or Keys.BACKSPACE)
        self.wait.until(lambda d: self.element('tree').get_attribute('data-filter') ==
                        text.strip().lower())

    def focused_id(self):
        """The id of what has the focus, read in one step in the page."""
        return self.driver.execute_script('return document.activeElement.id')

    def detail(self, column):
        return self.element('detail').find_element(
            By.CSS_SELECTOR, 'dd[data-column="%s"]' % column).text

    def wait_for_detail(self, column, value):
        self.wait.until(lambda d: self.detail(column) == value)

    def press_on_item(self, status, key):
        """Sends `key` to the tree item of `status` once it has the focus
        (the filter rebuilds the rows it moves the focus through)."""
        self.wait.until(lambda d: self.focused_id() == 'status-%d' % status['FID'])
        # As a keyboard does: to whatever has the focus, wherever it is.
        ActionChains(self.driver).send_keys(key).perform()

    def dialog_error(self, dialog_id):
        box = self.element(dialog_id).find_element(By.CSS_SELECTOR, '.dialog-error')
        self.wait.until(lambda d: box.is_displayed() and box.text)
        return box.text

    def saved(self):
        """Waits for the page to report a write done and the dialog closed."""
        self.wait.until(lambda d: self.element('notice').text
                        and not d.find_elements(By.CSS_SELECTOR, 'dialog[open]'))

    def preview_rows(self):
        """The preview's table as {(id, column): (before, after)}."""
        table = self.visible('preview-table')
        rows = {}
        for line in table.find_elements(By.CSS_SELECTOR, 'tbody tr'):
            before = line.find_element(By.CSS_SELECTOR, 'td.before')
            after = line.find_element(By.CSS_SELECTOR, 'td.after')
            key = (int(line.get_attribute('data-id')), line.get_attribute('data-column'))
            rows[key] = (json.loads(before.get_attribute('data-value')),
                         json.loads(after.get_attribute('data-value')))
        return rows

    def screenshot(self, name):
        if self.engine != 'sqlite':
            return  # one set is enough
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, name))

    def pick_target(self, search):
        box = self.visible('target-search')
        box.clear()
        box.send_keys(search)
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#target-list [role="option"]'))
        box.send_keys(Keys.ARROW_DOWN, Keys.ENTER)

    # -------------------------------------------------------------- tests

    def test_find_add_rename_delete_and_sign_out(self):
        service = self.service
        # A token the server does not know is refused in the server's words.
        wrong = 'fa_1_' + '0' * 64
        status, refusal = service.call('GET', '/api/statuses', token=wrong)
        self.assertEqual(status, 401)
        self.visible('token').send_keys(wrong + Keys.ENTER)
        self.wait.until(lambda d: self.element('message').text == refusal['description'])
        self.assertFalse(self.element('workspace').is_displayed())
        self.assertIsNone(self.driver.execute_script(
            'return sessionStorage.getItem("fastatus.token")'))
        self.sign_in(service)
        # Only the top level is built until a branch opens.
        top = self.driver.find_elements(By.CSS_SELECTOR, '#tree [role="treeitem"]')
        self.assertEqual([i.get_attribute('aria-level') for i in top], ['1'] * 5)
        self.assertEqual(self.item(service, '05').get_attribute('aria-expanded'), 'false')

        self.find('季节')
        seasonal = self.item(service, '05.01')
        self.assertEqual(self.item(service, '05').get_attribute('aria-expanded'), 'true')
        self.assertEqual(seasonal.find_element(By.TAG_NAME, 'mark').text, '季节')
        self.assertIsNone(seasonal.get_attribute('aria-expanded'))  # a leaf
        seasonal.click()
        self.wait_for_detail('FNumber', '05.01')

        self.element('add-child').click()
        code = self.visible('add-code')
        self.assertEqual(code.get_attribute('value'), '05.01.')
        code.send_keys('07')
        self.element('add-name').send_keys('临时停用')
        self.element('add-form').submit()
        self.saved()
        parent = service.by_code('05.01')
        added = service.by_code('05.01.07')
        self.assertEqual((added['FName'], added['FParentID'], added['FLevel'], added['FDetail']),
                         ('临时停用', parent['FID'], 3, 1))
        self.assertEqual(parent['FDetail'], 0)
        self.wait_for_detail('FNumber', '05.01.07')
        self.screenshot('tree.png')

        # Rename and flag with the keyboard alone: F2 on the focused item.
        self.item(service, '05.01.07').send_keys(Keys.F2)
        name = self.visible('edit-name')
        name.send_keys(Keys.CONTROL, 'a')
        name.send_keys('临时停用（季末）')
        self.element('edit-depr').send_keys(Keys.SPACE)
        name.send_keys(Keys.ENTER)
        self.saved()
        renamed = service.by_code('05.01.07')
        self.assertEqual((renamed['FID'], renamed['FName'], renamed['FWhetherDepr']),
                         (added['FID'], '临时停用（季末）', 1 - added['FWhetherDepr']))
        self.wait_for_detail('FName', '临时停用（季末）')

        self.item(service, '05.01.07').send_keys(Keys.DELETE)
        self.visible('delete-dialog').find_element(By.CSS_SELECTOR, 'button[type="submit"]').click()
        self.saved()
        self.assertEqual(service.call('GET', '/api/statuses/%d' % added['FID'])[0], 404)
        self.assertEqual(service.by_code('05.01')['FDetail'], 1)
        self.wait_for_detail('FNumber', '05.01')

        # The token was in the tab's storage only, and signing out forgets it.
        self.assertEqual(self.driver.execute_script(
            'return [sessionStorage.length, localStorage.getItem("fastatus.token")]'), [1, None])
        self.element('sign-out').click()
        self.visible('sign-in')
        self.assertIsNone(self.driver.execute_script(
            'return sessionStorage.getItem("fastatus.token")'))
        self.driver.refresh()
        self.visible('sign-in')
        self.assertFalse(self.element('workspace').is_displayed())
        for _, url, _ in self.browser.collect():
            self.assertNotIn(service.token, url)

    def test_code_change_preview_matches_the_table_and_cancel_changes_nothing(self):
        service = self.service
        self.sign_in(service)
        before = service.table()
        # To 01.01 with the keyboard: the first item has the focus.
        self.wait.until(lambda d: self.focused_id() == 'status-%d' % service.by_code('01')['FID'])
        ActionChains(self.driver).send_keys(Keys.ARROW_RIGHT, Keys.ARROW_DOWN).perform()
        self.wait_for_detail('FNumber', '01.01')

        def preview(new_code):
            self.element('change-code').click()
            box = self.visible('new-code')
            self.assertEqual(box.get_attribute('value'), '01.01')
            box.send_keys(Keys.CONTROL, 'a')
            box.send_keys(new_code + Keys.ENTER)
            return self.preview_rows()

        cancelled = preview('04.01')
        self.assertTrue(cancelled)
        self.element('code-dialog').find_element(By.CSS_SELECTOR, 'button.cancel').click()
        self.wait.until(lambda d: not self.element('code-dialog').is_displayed())
        self.assertEqual(service.table(), before)
        patches = self.api_requests('PATCH', '/api/statuses/%d' % service.by_code('01.01')['FID'])
        self.assertEqual([url.endswith('?dryRun=1') for url, _ in patches], [True])

        shown = preview('04.01')
        self.assertEqual(shown, cancelled)
        self.screenshot('preview.png')
        self.element('confirm-code').click()
        self.saved()
        after = service.table()
        # Exactly the cells the preview showed changed, from its old values
        # to its new ones.
        changed = {(fid, column): (before[fid][column], after[fid][column])
                   for fid in before for column in before[fid]
                   if before[fid][column] != after[fid][column]}
        self.assertEqual(changed, shown)
        self.assertIn((service.by_code('04')['FID'], 'FDetail'), shown)  # 04 stops being a leaf
        self.wait_for_detail('FNumber', '04.01')
        self.assertEqual(self.item(service, '04').get_attribute('aria-expanded'), 'true')

    def drag(self, service, code, onto):
        ActionChains(self.driver).drag_and_drop(
            self.item(service, code), self.item(service, onto)).perform()
        self.visible('code-dialog')

    def test_move_with_the_keyboard_and_a_refused_target(self):
        service = self.service
        self.sign_in(service)
        idle = service.by_code('05')
        self.find('闲置')
        self.element('filter').send_keys(Keys.ARROW_DOWN)
        self.wait_for_detail('FNumber', '05')
        self.press_on_item(idle, 'm')
        # A target inside the status's own subtree is refused in the page.
        self.pick_target('05.01')
        self.assertIn('cannot move under itself', self.dialog_error('code-dialog'))
        self.assertEqual(self.element('preview').text, '')
        self.assertFalse(self.element('confirm-code').is_enabled())
        box = self.element('new-code')
        box.send_keys(Keys.CONTROL, 'a')
        box.send_keys('05.02.01' + Keys.ENTER)
        self.assertIn('cannot move under itself', self.dialog_error('code-dialog'))
        self.assertEqual(self.api_requests('PATCH', '/api/statuses/%d' % idle['FID']), [])
        box.send_keys(Keys.ESCAPE)
        self.wait.until(lambda d: not self.element('code-dialog').is_displayed())

        overhaul = service.by_code('05.02')
        self.find('大修理')
        self.element('filter').send_keys(Keys.ARROW_DOWN)
        self.wait_for_detail('FNumber', '05.02')
        self.press_on_item(overhaul, 'm')
        self.pick_target('不需用')
        self.assertEqual(self.element('new-code').get_attribute('value'), '03.02')
        shown = self.preview_rows()
        self.assertEqual(shown[(overhaul['FID'], 'FNumber')], ('05.02', '03.02'))
        self.assertEqual(service.by_code('05.02')['FID'], overhaul['FID'])  # nothing written yet
        self.element('confirm-code').click()
        self.saved()
        moved = service.call('GET', '/api/statuses/%d' % overhaul['FID'])
        unused = service.by_code('03')
        self.assertEqual((moved['FNumber'], moved['FParentID'], moved['FLevel']),
                         ('03.02', unused['FID'], 2))
        self.assertEqual(unused['FDetail'], 0)
        self.wait_for_detail('FNumber', '03.02')

        # Dropping one status on another proposes the same move, and writes
        # nothing until it is confirmed.
        self.find('')
        before = service.table()
        self.drag(service, '04', onto='02')
        self.assertEqual(self.element('new-code').get_attribute('value'), '02.04')
        rented = service.by_code('04')['FID']
        self.assertEqual(self.preview_rows()[(rented, 'FNumber')], ('04', '02.04'))
        self.element('code-dialog').find_element(By.CSS_SELECTOR, 'button.cancel').click()
        self.wait.until(lambda d: not self.element('code-dialog').is_displayed())
        self.drag(service, '05', onto='05.01')
        self.assertIn('cannot move under itself', self.dialog_error('code-dialog'))
        self.assertEqual(self.api_requests('PATCH', '/api/statuses/%d' % idle['FID']), [])
        self.assertEqual(service.table(), before)

    def test_focus_stays_on_its_status_when_the_filter_applies_late(self):
        service = self.service
        self.sign_in(service)
        idle = service.by_code('05')
        item_id = 'status-%d' % idle['FID']
        # Typed, and Down pressed, in one go: before the filter's pause has
        # passed. Down applies the text at once and goes to the first status
        # found; the pause then rebuilds every row.
        focused = self.driver.execute_script('''
            const box = document.getElementById('filter');
            box.focus();
            box.value = '闲置';
            box.dispatchEvent(new Event('input', {bubbles: true}));
            box.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown', bubbles: true}));
            return document.activeElement;''')
        self.assertEqual(focused.get_attribute('id'), item_id)
        self.wait.until(ec.staleness_of(focused))
        self.assertEqual(self.focused_id(), item_id)
        self.assertEqual(self.element(item_id).get_attribute('aria-selected'), 'true')
        self.wait_for_detail('FNumber', '05')
        # The keyboard goes on from there: Right opens it, Down goes in.
        ActionChains(self.driver).send_keys(Keys.ARROW_RIGHT, Keys.ARROW_DOWN).perform()
        self.wait_for_detail('FNumber', '05.01')
        self.assertEqual(self.focused_id(), 'status-%d' % service.by_code('05.01')['FID'])

    def test_refused_delete_in_english_and_in_chinese(self):
        service = self.service
        self.sign_in(service)
        idle = service.by_code('05')
        expected = {
            'English': ("The usage status numbered '05' still has usage statuses beneath it "
                        "and cannot be deleted!"),
            '中文简体': "编码为'05'的使用状态下还有下级使用状态，不能删除！",
            '中文繁體': "編碼為'05'的使用狀態下還有下級使用狀態，不能刪除！",
        }
        headers = {'English': 'en', '中文简体': 'zh-CN', '中文繁體': 'zh-TW'}
        labels = {'English': 'Delete…', '中文简体': '删除…', '中文繁體': '刪除…'}
        cards = {'English': 'Cards using it', '中文简体': '使用它的卡片', '中文繁體': '使用它的卡片'}
        counted = str(idle['cards'])
        for language, message in expected.items():
            with self.subTest(language=language):
                self.choose_language(language)
                self.item(service, '05').click()
                # The detail counts the cards that use the status, as the service does.
                self.wait_for_detail('cards', counted)
                self.assertIn(cards[language], self.element('detail').text)
                self.assertEqual(self.element('delete').text, labels[language])
                self.element('delete').click()
                self.visible('delete-dialog').find_element(
                    By.CSS_SELECTOR, 'button[type="submit"]').click()
                self.assertEqual(self.dialog_error('delete-dialog'), message)
                if language == 'English':
                    self.screenshot('error.png')
                self.element('delete-dialog').find_element(By.CSS_SELECTOR, '.cancel').click()
                self.wait.until(lambda d: not self.element('delete-dialog').is_displayed())
        self.assertEqual(service.by_code('05')['FID'], idle['FID'])
        sent = self.api_requests('DELETE', '/api/statuses/%d' % idle['FID'])
        self.assertEqual([h.get('Accept-Language') for _, h in sent], list(headers.values()))

    def test_readable_at_twice_the_size(self):
        service = self.service
        self.sign_in(service)
        self.item(service, '01').click()
        # 200% zoom of a 1280-pixel window: 640 CSS pixels across.
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': 640, 'height': 800, 'deviceScaleFactor': 2, 'mobile': False})
        try:
            overflow = self.driver.execute_script(
                'return document.documentElement.scrollWidth - window.innerWidth')
            self.assertLessEqual(overflow, 0)
            tree = self.element('tree-panel').rect
            detail = self.element('detail-panel').rect
            self.assertGreaterEqual(detail['y'], tree['y'] + tree['height'])  # one column
        finally:
            self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})


class PagePostgresTest(PageTest):
    """The same on PostgreSQL (which names the columns in lower case), when
    scripts/with-postgres.sh has started a server."""

    @classmethod
    def setUpClass(cls):
        if not postgres_server():
            raise unittest.SkipTest('no PostgreSQL server (scripts/with-postgres.sh starts one)')
        start(cls, 'sample', engine='postgresql')


def ten_thousand_statuses(folder):
    """A file of 100 groups of 99 statuses each, for `fastatus import`."""
    path = os.path.join(folder, 'statuses.csv')
    with open(path, 'w', newline='', encoding='utf-8') as out:
        writer = csv.writer(out)
        writer.writerow(['FNumber', 'FName', 'FWhetherDepr'])
        for group in range(100):
            writer.writerow(['%03d' % group, '类别%03d' % group, 1])
            for member in range(1, 100):
                code = '%03d.%02d' % (group, member)
                writer.writerow([code, '状态%03d-%02d' % (group, member), 0])
    return path


class LargeTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start(cls, 'large', import_file=ten_thousand_statuses)

    def test_ten_thousand_statuses_build_only_what_is_open(self):
        driver = self.driver
        wait = waiting(driver)
        driver.get(self.service.base + '/')
        wait.until(ec.visibility_of_element_located((By.ID, 'token'))).send_keys(
            self.service.token + Keys.ENTER)
        items = (By.CSS_SELECTOR, '#tree [role="treeitem"]')
        wait.until(lambda d: len(d.find_elements(*items)) == 100)

        started = time.monotonic()
        box = driver.find_element(By.ID, 'filter')
        box.send_keys('状态050-77')
        member = self.service.by_code('050.77')
        wait.until(ec.visibility_of_element_located((By.ID, 'status-%d' % member['FID'])))
        found = time.monotonic() - started
        # The match and the branch leading to it: the other 98 members of
        # its group are not built.
        self.assertEqual(len(driver.find_elements(*items)), 2)
        self.assertLess(found, 5.0)

        # An emptied filter shows the whole tree again, with group 050 still
        # open: its 99 members are built beside the 100 groups.
        box.send_keys(Keys.CONTROL, 'a')
        box.send_keys(Keys.BACKSPACE)
        wait.until(lambda d: len(d.find_elements(*items)) == 100 + 99)
        started = time.monotonic()
        group = driver.find_element(By.ID, 'status-%d' % self.service.by_code('051')['FID'])
        group.click()
        group.send_keys(Keys.ARROW_RIGHT)
        wait.until(lambda d: len(d.find_elements(*items)) == 100 + 2 * 99)
        self.assertLess(time.monotonic() - started, 5.0)
        for _, url, _ in self.browser.collect():
            parts = urllib.parse.urlsplit(url)
            self.assertEqual((parts.hostname, parts.port), ('127.0.0.1', self.service.port), url)


def main():
    global BINARY, SCREENSHOTS
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BINARY, SCREENSHOTS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.access(p, os.X_OK)]
    if webdriver is None or missing:
        print('skipped: needs chromium, chromium-driver and python3-selenium', missing)
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == '__main__':
    main()
