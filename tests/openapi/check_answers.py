#!/usr/bin/python3
"""Holds every answer the HTTP tests received against the OpenAPI document
that `fastatus serve` serves, as a client generated from the document would
hold them.

    check_answers.py FASTATUS_BINARY ANSWER_FOLDER

ANSWER_FOLDER holds the JSON lines tests/AnswerRecorder.cpp wrote, one file
per test process. Each answer is matched to the document's path and
operation; it fails the check when its status is not one the operation
documents, when a header the document requires is missing, or when its body
does not validate against the schema of that status's content (JSON Schema
2020-12, $refs resolved within the document). A 2xx answer also holds the
request to the document: the body the service took and the documented query
parameters it took must validate too, or the document refuses what the
service accepts. A method a documented path does not take must be answered
as components/responses/MethodNotAllowed; an answer of no documented path
(an unknown path, the page's files) is held against the Error schema when it
is JSON, and skipped otherwise. Empty bodies (204, HEAD) have nothing to
validate.
"""

import collections
import glob
import json
import os
import re
import sys
import urllib.parse

import jsonschema

from served_document import served_document

METHODS = ('get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace')
METHOD_NOT_ALLOWED = '#/components/responses/MethodNotAllowed'
SKIPPED = 'of no documented path, not JSON: skipped'


def escape(key):
    """`key` as one step of a JSON pointer."""
    return key.replace('~', '~0').replace('/', '~1')


class Document:
    """The OpenAPI document, with its paths as patterns and its schemas as
    validators."""

    def __init__(self, document):
        self.document = document
        self.validators = {}
        self.routes = [(self._pattern(path, item), path)
                       for path, item in document['paths'].items()]
        for name, schema in document['components']['schemas'].items():
            try:
                jsonschema.Draft202012Validator.check_schema(schema)
            except jsonschema.SchemaError as error:
                raise SystemExit('schema %s is no JSON Schema: %s' % (name, error.message))

    def _pattern(self, path, item):
        """A path template as a pattern: an integer parameter is digits, any
        other the rest of the path (the service takes a code whole)."""
        parameters = list(item.get('parameters', []))
        for method in METHODS:
            parameters += item.get(method, {}).get('parameters', [])
        kinds = {}
        for parameter in parameters:
            parameter = self.resolve(parameter, '')[0]
            if parameter['in'] == 'path':
                kinds[parameter['name']] = parameter.get('schema', {}).get('type')
        pattern = ''
        for literal, name in re.findall(r'([^{]*)(?:\{([^}]*)\})?', path):
            pattern += re.escape(literal)
            if name:
                pattern += '[0-9]+' if kinds.get(name) == 'integer' else '.+'
        return re.compile(pattern)

    def resolve(self, node, pointer):
        """`node` with its $ref followed, and the pointer to what it is."""
        while '$ref' in node:
            pointer = node['$ref'][1:]
            node = self.document
            for step in pointer.split('/')[1:]:
                node = node[step.replace('~1', '/').replace('~0', '~')]
        return node, pointer

    def template_of(self, path):
        """The documented path that `path` is one of; the one with the most
        literal text when several fit, as the service prefers a literal."""
        fitting = [template for pattern, template in self.routes if pattern.fullmatch(path)]
        return max(fitting, key=lambda t: len(re.sub(r'\{[^}]*\}', '', t)), default=None)

    def errors(self, pointer, value):
        """What keeps `value` from validating against the schema at `pointer`."""
        if pointer not in self.validators:
            # The document is the root, so that every $ref in the schema
            # resolves within it; its own fields are no schema keywords.
            root = dict(self.document, **{'$ref': '#' + pointer})
            self.validators[pointer] = jsonschema.Draft202012Validator(root)
        return [describe(error) for error in self.validators[pointer].iter_errors(value)]


class Checker:
    def __init__(self, document):
        self.document = document
        self.counts = collections.Counter()
        self.statuses = collections.Counter()
        self.problems = []

    def check(self, answer):
        path, _, query = answer['target'].partition('?')
        template = self.document.template_of(path)
        if template is None:
            return self._check_unrouted(answer)
        # HEAD is answered as GET is, without the body.
        method = 'get' if answer['method'] == 'HEAD' else answer['method'].lower()
        status = str(answer['status'])
        self.statuses['%s %s %s' % (answer['method'], template, status)] += 1
        operation = self.document.document['paths'][template].get(method)
        if operation is None:
            self.counts['of a method the path does not take'] += 1
            if status != '405':
                return self._fail(answer, 'a method the path does not take, answered ' + status)
            return self._check_response(answer, {'$ref': METHOD_NOT_ALLOWED}, '')
        self.counts['of an operation'] += 1
        if status not in operation['responses']:
            return self._fail(answer, 'status %s is not documented for %s %s'
                              % (status, method.upper(), template))
        pointer = '/paths/%s/%s' % (escape(template), method)
        self._check_response(answer, operation['responses'][status],
                             '%s/responses/%s' % (pointer, status))
        if 200 <= answer['status'] < 300:
            self._check_request(answer, operation, pointer, query)

    def _check_unrouted(self, answer):
        if media_type(answer['content_type']) != 'application/json' or not answer['body']:
            self.counts[SKIPPED] += 1
            return
        self.counts['of no documented path, held to Error'] += 1
        self._check_json(answer, answer['body'], '/components/schemas/Error', 'body')

    def _check_response(self, answer, response, pointer):
        response, pointer = self.document.resolve(response, pointer)
        for name, header in response.get('headers', {}).items():
            header, header_pointer = self.document.resolve(header, '%s/headers/%s'
                                                           % (pointer, escape(name)))
            value = answer['headers'].get(name.lower())
            if value is None:
                if header.get('required'):
                    self._fail(answer, 'no %s header' % name)
                continue
            for error in self.document.errors(header_pointer + '/schema', value):
                self._fail(answer, 'header %s: %s' % (name, error))
        content = response.get('content', {})
        if not answer['body']:
            if content and answer['method'] != 'HEAD':
                self._fail(answer, 'an empty body where the document promises content')
            return
        if not content:
            return self._fail(answer, 'a body where the document promises none')
        media = media_type(answer['content_type'])
        if media not in content:
            return self._fail(answer, 'content type %r not documented' % answer['content_type'])
        schema = '%s/content/%s/schema' % (pointer, escape(media))
        if media == 'application/json':
            self._check_json(answer, answer['body'], schema, 'body')
        else:
            for error in self.document.errors(schema, answer['body']):
                self._fail(answer, 'body: ' + error)

    def _check_request(self, answer, operation, pointer, query):
        """A request the service took must be one the document allows."""
        body = operation.get('requestBody')
        if body and answer['request_body']:
            body, body_pointer = self.document.resolve(body, pointer + '/requestBody')
            self._check_json(answer, answer['request_body'],
                             body_pointer + '/content/application~1json/schema', 'request body')
        parameters = [self.document.resolve(p, '%s/parameters/%d' % (pointer, i))
                      for i, p in enumerate(operation.get('parameters', []))]
        sent = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        for parameter, parameter_pointer in parameters:
            if parameter['in'] != 'query' or parameter['name'] not in sent:
                continue
            value = sent[parameter['name']]
            # A query holds text; an integer parameter is the number it spells.
            kind = parameter.get('schema', {}).get('type')
            if kind == 'integer' and re.fullmatch(r'-?\d+', value):
                value = int(value)
            for error in self.document.errors(parameter_pointer + '/schema', value):
                self._fail(answer, 'query parameter %s taken: %s' % (parameter['name'], error))

    def _check_json(self, answer, text, pointer, what):
        try:
            value = json.loads(text)
        except ValueError:
            return self._fail(answer, '%s is no JSON' % what)
        for error in self.document.errors(pointer, value):
            self._fail(answer, '%s: %s' % (what, error))

    def _fail(self, answer, problem):
        self.problems.append('%s: %s %s -> %d: %s\n    body: %s' % (
            answer['test'] or '?', answer['method'], answer['target'], answer['status'], problem,
            answer['body'][:300]))


def describe(error):
    """An error of validation; where no branch of an anyOf or oneOf fitted,
    the likeliest cause in each branch."""
    where = '/' + '/'.join(map(str, error.absolute_path))
    if not error.context:
        return '%s at %s' % (error.message, where)
    branches = collections.defaultdict(list)
    for cause in error.context:
        branches[cause.relative_schema_path[0]].append(cause)
    causes = [describe(jsonschema.exceptions.best_match(branch))
              for _, branch in sorted(branches.items())]
    return 'no branch of %s fits at %s: %s' % (error.validator, where, '; '.join(causes))


def media_type(content_type):
    return content_type.split(';')[0].strip().lower()


def read_answers(folder):
    answers = []
    for name in sorted(glob.glob(os.path.join(folder, '*.jsonl'))):
        with open(name, encoding='utf-8') as lines:
            answers += [json.loads(line) for line in lines if line.strip()]
    return answers


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, folder = sys.argv[1:]
    answers = read_answers(folder)
    if not answers:
        print('No answers recorded in %s: no HTTP test ran.' % folder)
        return 0
    checker = Checker(Document(served_document(binary)))
    for answer in answers:
        checker.check(answer)
    for key, count in sorted(checker.statuses.items()):
        print('%5d  %s' % (count, key))
    for kind, count in sorted(checker.counts.items()):
        print('%5d  answers %s' % (count, kind))
    for problem in checker.problems:
        print('FAILED ' + problem)
    print('%d answers checked against the document, %d problems'
          % (len(answers) - checker.counts[SKIPPED], len(checker.problems)))
    return 1 if checker.problems else 0


if __name__ == '__main__':
    sys.exit(main())
