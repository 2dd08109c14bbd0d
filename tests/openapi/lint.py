#!/usr/bin/python3
"""Lints the OpenAPI document that `fastatus serve` serves with Redocly CLI's
recommended rules, and fails on any warning as on an error.

    lint.py FASTATUS_BINARY WORK_FOLDER

The linter is the version that package-lock.json pins, installed by `npm ci`
into WORK_FOLDER (in the build tree, never the sources); it is installed
again only when the lock changes. The document is written there too, as
openapi.json, so that the linter's line numbers can be looked up.
"""

import filecmp
import json
import os
import shutil
import subprocess
import sys

from served_document import served_document

HERE = os.path.dirname(os.path.abspath(__file__))
# The linter reports its use and looks for newer versions unless told not to.
QUIET = {'REDOCLY_TELEMETRY': 'off', 'REDOCLY_SUPPRESS_UPDATE_NOTICE': 'true'}


def install_linter(folder):
    """The pinned linter in `folder`, installed unless that lock's already is."""
    lock = os.path.join(HERE, 'package-lock.json')
    installed = os.path.join(folder, 'installed-lock.json')
    linter = os.path.join(folder, 'node_modules', '.bin', 'redocly')
    if os.path.exists(linter) and os.path.exists(installed) and filecmp.cmp(lock, installed):
        return linter
    if shutil.which('npm') is None:
        sys.exit('npm is not installed (scripts/install-deps.sh installs it)')
    for name in ('package.json', 'package-lock.json'):
        shutil.copyfile(os.path.join(HERE, name), os.path.join(folder, name))
    # No package's install script runs: the linter needs none.
    subprocess.run(['npm', 'ci', '--no-audit', '--no-fund', '--ignore-scripts'], cwd=folder,
                   check=True)
    shutil.copyfile(lock, installed)
    return linter


def lint(linter, folder):
    """The linter's findings on openapi.json in `folder`, as its JSON report."""
    shutil.copyfile(os.path.join(HERE, 'redocly.yaml'), os.path.join(folder, 'redocly.yaml'))
    shutil.copyfile(os.path.join(HERE, 'lint-ignore.yaml'),
                    os.path.join(folder, '.redocly.lint-ignore.yaml'))
    run = subprocess.run([linter, 'lint', '--config', 'redocly.yaml', '--format', 'json',
                          'openapi.json'], cwd=folder, capture_output=True, text=True,
                         env=dict(os.environ, **QUIET))
    try:
        return json.loads(run.stdout)
    except ValueError:
        sys.exit('the linter gave no report (exit %d):\n%s%s' % (run.returncode, run.stdout,
                                                               run.stderr))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    linter = install_linter(folder)
    with open(os.path.join(folder, 'openapi.json'), 'w', encoding='utf-8') as out:
        json.dump(served_document(binary), out, indent=2, ensure_ascii=False)
    report = lint(linter, folder)
    for problem in report['problems']:
        where = ', '.join(location.get('pointer', '') for location in problem['location'])
        print('%s %s: %s (at %s)' % (problem['severity'], problem['ruleId'], problem['message'],
                                     where))
    totals = report['totals']
    print('Redocly CLI %s: %d errors, %d warnings, %d ignored by lint-ignore.yaml'
          % (report.get('version', '?'), totals['errors'], totals['warnings'], totals['ignored']))
    return 1 if totals['errors'] or totals['warnings'] else 0


if __name__ == '__main__':
    sys.exit(main())
