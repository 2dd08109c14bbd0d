#include "server/OpenApiDocument.h"

#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>

namespace fa {

namespace {

using Json = nlohmann::ordered_json;
using Statuses = std::initializer_list<const char*>;

// `kind` is the section under components, here "schemas" or "responses". The name is not looked
// up, so a misspelt one yields a reference that points nowhere instead of an error.
Json Ref(const std::string& kind, const std::string& name) {
  return {{"$ref", "#/components/" + kind + "/" + name}};
}

Json SchemaRef(const std::string& name) { return Ref("schemas", name); }

Json JsonContent(const Json& schema) { return {{"application/json", {{"schema", schema}}}}; }

Json Answer(const std::string& description, const Json& schema) {
  return {{"description", description}, {"content", JsonContent(schema)}};
}

// Takes the schema by value so that it can be moved into the result. Every header built here is
// marked as required, so it must be present on each answer that lists it.
Json Header(const std::string& description, Json schema) {
  return {{"description", description}, {"required", true}, {"schema", std::move(schema)}};
}

// The answers with an Error body. Each is answered alike by every operation
// that may answer it, so each is one response of components/responses that
// the operations name.
struct ErrorAnswer {
  // Kept as text because the keys of an OpenAPI responses object are strings; ErrorAnswerName
  // compares it as text too.
  const char* status;
  // Both the key under components/responses and the last part of the `$ref` to it.
  const char* name;
  const char* description;
};

// ErrorAnswers turns each row into a response, and ErrorAnswerName finds a row by its status.
// ErrorAnswers also adds headers to "Unauthorized" and "MethodNotAllowed" by those literal names:
// after a rename here alone, its indexing would create a second entry holding headers and nothing
// else.
constexpr ErrorAnswer kErrorAnswers[] = {
    {"400", "BadRequest",
     "The request is malformed, or a parameter, the body or one of its values is refused"},
    {"401", "Unauthorized", "No bearer token, or one that is unknown or revoked"},
    {"403", "Forbidden", "The token's user lacks the right the call needs"},
    {"404", "NotFound", "No status has that FID or code"},
    {"405", "MethodNotAllowed", "The path does not take the request's method"},
    {"409", "Conflict",
     "The tree forbids it: the code is taken, the parent is missing, the status is in use or "
     "has children, or a code would move under its own subtree"},
    {"413", "ContentTooLarge", "The body is larger than the service takes (--max-body)"},
    {"431", "RequestHeaderFieldsTooLarge",
     "The request's header fields are too large or too many (--max-header-bytes, --max-headers)"},
    {"500", "InternalError", "Any other failure"},
    {"503", "ServiceUnavailable", "The database cannot be reached"},
};

const char* ErrorAnswerName(const std::string& status) {
  for (const ErrorAnswer& answer : kErrorAnswers) {
    if (status == answer.status) return answer.name;
  }
  // Reached when a status set below lists a status that has no row in kErrorAnswers. It fails the
  // building of the whole document at run time, instead of letting it carry a broken reference.
  throw std::logic_error("no shared answer for status " + status);
}

// An operation's own answers and the errors it may answer with, by status.
Json Responses(const Json& own, Statuses errors) {
  // The map puts the statuses in order, since the JSON object would otherwise keep the order of
  // insertion: own "201" with kCreate comes out as 201, 400, 401, 403, 409 and so on.
  std::map<std::string, Json> by_status;
  for (const auto& [status, answer] : own.items()) by_status[status] = answer;
  // Runs after the own answers and overwrites on a clash, so an operation that describes an error
  // status itself must be given a set without that status.
  for (const char* status : errors) by_status[status] = Ref("responses", ErrorAnswerName(status));
  Json responses = Json::object();
  for (const auto& [status, answer] : by_status) responses[status] = answer;
  return responses;
}

// Every request may be refused before it reaches a route (malformed, too
// large) and may fail; a call of the component's may also lack a token or
// a right, or find the database unreachable.
constexpr Statuses kAnyRequest = {"400", "413", "431", "500"};
constexpr Statuses kRead = {"400", "401", "403", "413", "431", "500", "503"};
constexpr Statuses kSignedIn = {"400", "401", "413", "431", "500", "503"};
// kRead and 404, for the operations that name a single status.
constexpr Statuses kReadOne = {"400", "401", "403", "404", "413", "431", "500", "503"};
// Has 409 but no 404, because a missing parent is reported as a conflict with the tree.
constexpr Statuses kCreate = {"400", "401", "403", "409", "413", "431", "500", "503"};
// The widest set, with both 404 and 409: the status named may be absent, and the tree may forbid
// the change. Rename and delete share it.
constexpr Statuses kChange = {"400", "401", "403", "404", "409", "413", "431", "500", "503"};

// Leaves out the responses, which each caller adds afterwards. OpenAPI needs the id to be unique
// in the whole document, and the tag should be one that Tags() describes.
Json Operation(const char* id, const char* tag, const char* summary, const char* description) {
  return {{"operationId", id}, {"tags", {tag}}, {"summary", summary}, {"description", description}};
}

// An operation that needs no token: the probes and this document.
Json OpenOperation(const char* id, const char* summary, const char* description) {
  Json operation = Operation(id, "Service", summary, description);
  // An empty list overrides the bearer requirement that Document() sets for the whole service;
  // without it the operation would inherit that requirement.
  operation["security"] = Json::array();
  return operation;
}

// The name must equal the `{id}` in the path's template, and OpenAPI demands `required: true` for
// a parameter in the path.
Json IdParameter() {
  return {{"name", "id"},
          {"in", "path"},
          {"required", true},
          {"description", "The status's FID: digits only"},
          {"schema", {{"type", "integer"}, {"format", "int32"}, {"minimum", 0}}}};
}

// Writes no `required` key, which OpenAPI reads as false, so every query parameter built here is
// optional. A default, where there is one, belongs in the schema.
Json QueryParameter(const char* name, Json schema, const char* description) {
  return {
      {"name", name}, {"in", "query"}, {"description", description}, {"schema", std::move(schema)}};
}

// How the service reads a moment: UtcTimestamp's forms, bounded.
Json MomentSchema() {
  // The examples show a date alone, a time in UTC, and a time with milliseconds and an offset:
  // 16:30:00.250+08:00 is 08:30:00.250 in UTC.
  return {{"type", "string"},
          {"maxLength", 64},
          {"examples", {"2026-03-01", "2026-03-01T08:30:00Z", "2026-03-01T16:30:00.250+08:00"}}};
}

// The filters and page bounds that both history paths take.
Json HistoryParameters() {
  // Gives a JSON array of five parameters. A limit runs from 1 to 1000 and is 100 when left out; a
  // cursor is a string of 1 to 19 digits, so an empty or signed one does not match.
  return {QueryParameter("since", MomentSchema(),
                         "Only entries at or after this moment, ISO 8601 (UTC without an offset)"),
          QueryParameter("until", MomentSchema(),
                         "Only entries at or before this moment, ISO 8601 (UTC without an offset)"),
          QueryParameter("user", {{"type", "integer"}, {"format", "int32"}},
                         "Only the entries of this user's changes"),
          QueryParameter("limit",
                         {{"type", "integer"}, {"minimum", 1}, {"maximum", 1000}, {"default", 100}},
                         "At most this many entries"),
          QueryParameter("cursor", {{"type", "string"}, {"pattern", "^[0-9]{1,19}$"}},
                         "The `next` of the page before: the page of the entries older than it")};
}

// Shared by both history paths, so that a client can read their pages with the same code.
Json HistoryAnswer() {
  return Answer("The page's entries, newest first, and the cursor of the next page",
                SchemaRef("HistoryPage"));
}

// Added to the end of both history operations' descriptions, because OpenAPI has no keyword for
// refusing unknown query parameters.
constexpr const char* kStrictHistory =
    "Takes no query parameter but those listed, each once: any other is refused (400), so "
    "that a misspelt filter never widens what is read.";

Json HistoryPath() {
  Json path;
  // Indexing the null `path` turns it into an object. The operation is assigned first and its
  // parameters and responses are added to it later; assigning it after them would discard them.
  path["get"] = Operation(
      "listHistory", "History", "Read the status history",
      "The entries of every change to the statuses that the filters select, newest first, a "
      "page at a time. Every filter given must hold.");
  // The JSON value must be read out as a string before text can be joined to it. The result
  // replaces the description that Operation wrote.
  path["get"]["description"] = path["get"]["description"].get<std::string>() + " " + kStrictHistory;
  Json parameters = {
      QueryParameter("id", {{"type", "integer"}, {"format", "int32"}},
                     "Only the entries of the status with this FID"),
      QueryParameter(
          "number", {{"type", "string"}, {"minLength", 1}, {"maxLength", 320}},
          "A code: the entries of the status that has it now; when none has, the "
          "entries whose code before or after the change was this one; at most 320 bytes")};
  // Appended one by one, since pushing the whole array would nest it as a single element. With the
  // two filters above this gives seven parameters in one flat list.
  for (const Json& parameter : HistoryParameters()) parameters.push_back(parameter);
  path["get"]["parameters"] = parameters;
  path["get"]["responses"] = Responses({{"200", HistoryAnswer()}}, kRead);
  return path;
}

Json StatusHistoryPath() {
  Json path;
  // Parameters set on the path hold for every operation under it, so `id` stands here and the
  // operation lists only the shared history filters.
  path["parameters"] = {IdParameter()};
  path["get"] = Operation(
      "getStatusHistory", "History", "Read one status's history",
      "The entries of the status with this FID, newest first, a page at a time; a status "
      "deleted since keeps its history, and an FID that never was has none (an empty page).");
  path["get"]["description"] = path["get"]["description"].get<std::string>() + " " + kStrictHistory;
  path["get"]["parameters"] = HistoryParameters();
  // Uses kRead and not kReadOne, because an unknown FID gets an empty page and not a 404.
  path["get"]["responses"] = Responses({{"200", HistoryAnswer()}}, kRead);
  return path;
}

Json StatusesPath() {
  Json path;
  path["get"] = Operation(
      "listStatuses", "Statuses", "List statuses",
      "Every status, or one status's subtree, ordered by code unless `sort` says otherwise. "
      "With `asOf`, every status as the table stood at that moment, in code order: `parent`, "
      "`includeParent` and `sort` are then refused (400), and so is a moment before the "
      "history's first entry (the 400 names that entry's time). Parameters it does not know "
      "are ignored.");
  // OpenAPI cannot say that one query parameter excludes another, so the rule that `asOf` bars
  // `parent`, `includeParent` and `sort` is stated only in the description above.
  path["get"]["parameters"] = {
      QueryParameter("parent", {{"type", "integer"}, {"format", "int32"}, {"default", 0}},
                     "A status's FID: only the statuses under it (0: every status)"),
      QueryParameter("includeParent", {{"type", "integer"}, {"enum", {0, 1}}, {"default", 1}},
                     "With `parent`, 1 lists that status too"),
      QueryParameter("sort", {{"type", "string"}},
                     "Columns of the table, comma-separated, each with ASC or DESC if wished"),
      QueryParameter("columns",
                     {{"type", "string"}, {"enum", {"short", "all"}}, {"default", "all"}},
                     "short: FID, FNumber and FName only"),
      QueryParameter("asOf", MomentSchema(),
                     "A moment, ISO 8601 (UTC without an offset): the table as it stood then")};
  // `anyOf` and not `oneOf`, because an empty array fits both branches and `oneOf` would reject
  // it. A row with only three columns fits StatusSummary alone, as Status requires all eight.
  path["get"]["responses"] = Responses(
      {{"200", Answer("The rows: whole rows, or with columns=short their FID, FNumber and FName",
                      {{"anyOf",
                        {{{"type", "array"}, {"items", SchemaRef("Status")}},
                         {{"type", "array"}, {"items", SchemaRef("StatusSummary")}}}}})}},
      kRead);
  path["post"] = Operation("createStatus", "Statuses", "Create a status",
                           "Adds a status under the one whose code its code extends. Takes no "
                           "query parameter: any is refused (400).");
  path["post"]["requestBody"] = {{"required", true},
                                 {"content", JsonContent(SchemaRef("NewStatus"))}};
  Json created = Answer("Created", SchemaRef("Created"));
  // Answer has no place for headers, so this one is added to the finished object before it goes
  // into the responses.
  created["headers"]["Location"] = Header("The new status's path, /api/statuses/{id}",
                                          {{"type", "string"}, {"format", "uri-reference"}});
  path["post"]["responses"] = Responses({{"201", created}}, kCreate);
  return path;
}

Json StatusPath() {
  Json path;
  path["parameters"] = {IdParameter()};
  path["get"] = Operation("getStatus", "Statuses", "Read a status by FID",
                          "The whole row, and the number of asset cards that use the status.");
  path["get"]["responses"] =
      Responses({{"200", Answer("The row", SchemaRef("StatusDetail"))}}, kReadOne);
  path["patch"] = Operation(
      "updateStatus", "Statuses", "Rename a status or change its code",
      "Changes FName, FWhetherDepr or FNumber; a new code moves the status's subtree with it. "
      "With dryRun the changes are reported and nothing is written. Takes no query parameter "
      "but dryRun, once: any other is refused (400).");
  path["patch"]["parameters"] = {QueryParameter(
      "dryRun", {{"type", "string"}, {"enum", {"0", "1", "true", "false"}}, {"default", "0"}},
      "1 or true: report the rows the change would alter, and write nothing")};
  path["patch"]["requestBody"] = {{"required", true},
                                  {"content", JsonContent(SchemaRef("StatusChange"))}};
  path["patch"]["responses"] =
      Responses({{"200", Answer("The row as it is now; with dryRun, the changes it would make",
                                {{"oneOf", {SchemaRef("Status"), SchemaRef("Changes")}}})}},
                kChange);
  path["delete"] = Operation("deleteStatus", "Statuses", "Delete a status",
                             "Takes no query parameter: any is refused (400).");
  path["delete"]["responses"] = Responses({{"204", {{"description", "Deleted"}}}}, kChange);
  return path;
}

Json StatusByNumberPath() {
  Json path;
  path["get"] = Operation("getStatusByNumber", "Statuses", "Read a status by code",
                          "The whole row of the status with that code, and the number of asset "
                          "cards that use it.");
  path["get"]["parameters"] = {{{"name", "code"},
                                {"in", "path"},
                                {"required", true},
                                {"description", "The code, percent-encoded"},
                                {"schema", {{"type", "string"}}}}};
  path["get"]["responses"] =
      Responses({{"200", Answer("The row", SchemaRef("StatusDetail"))}}, kReadOne);
  return path;
}

Json InfoPath() {
  Json path;
  path["get"] = Operation("getDatabaseInfo", "Database", "What the database product can do",
                          "Only for a user who may read the statuses.");
  // The facts are a single object but belong to no status, so kRead without 404 fits.
  path["get"]["responses"] =
      Responses({{"200", Answer("The facts", SchemaRef("DatabaseFacts"))}}, kRead);
  return path;
}

Json MePath() {
  Json path;
  path["get"] = Operation("getMe", "Users", "Who the token names, and their rights",
                          "Needs no right: a client asks it to offer only what the user may do.");
  path["get"]["responses"] =
      Responses({{"200", Answer("The user and their rights", SchemaRef("Me"))}}, kSignedIn);
  return path;
}

// Adds to the caller's object. These operations use kAnyRequest, which has no 401 or 403, in step
// with the empty security list that OpenOperation sets.
void AddProbePaths(Json& paths) {
  paths["/healthz"]["get"] = OpenOperation("getHealth", "Alive", "Answers whenever it runs.");
  paths["/healthz"]["get"]["responses"] =
      Responses({{"200", Answer("Alive", SchemaRef("Health"))}}, kAnyRequest);
  paths["/readyz"]["get"] =
      OpenOperation("getReadiness", "Database reachable",
                    "Opens a connection to the database and runs a statement.");
  // The 503 here has the Unready body and not the shared Error. It survives the merge only because
  // kAnyRequest holds no 503; kRead would replace it with the shared reference.
  paths["/readyz"]["get"]["responses"] =
      Responses({{"200", Answer("Ready", SchemaRef("Readiness"))},
                 {"503", Answer("The database cannot be reached", SchemaRef("Unready"))}},
                kAnyRequest);
  paths["/metrics"]["get"] = OpenOperation(
      "getMetrics", "Metrics",
      "Prometheus text: requests and a latency histogram by method, route and status.");
  // Built without Answer, which would label the body as application/json.
  paths["/metrics"]["get"]["responses"] =
      Responses({{"200",
                  {{"description", "The metrics in Prometheus's text format 0.0.4"},
                   {"content", {{"text/plain", {{"schema", {{"type", "string"}}}}}}}}}},
                kAnyRequest);
  paths["/openapi.json"]["get"] =
      OpenOperation("getOpenApiDocument", "This document", "The service's OpenAPI description.");
  paths["/openapi.json"]["get"]["responses"] =
      Responses({{"200", Answer("This document", SchemaRef("OpenApiDocument"))}}, kAnyRequest);
}

Json Paths() {
  Json paths;
  paths["/api/statuses"] = StatusesPath();
  paths["/api/statuses/{id}"] = StatusPath();
  paths["/api/statuses/by-number/{code}"] = StatusByNumberPath();
  paths["/api/statuses/{id}/history"] = StatusHistoryPath();
  paths["/api/history"] = HistoryPath();
  paths["/api/info"] = InfoPath();
  paths["/api/me"] = MePath();
  AddProbePaths(paths);
  return paths;
}

// The columns of t_FAStatus as every engine's answers key them, each with
// the JSON it holds.
struct Column {
  const char* name;
  const char* type;
  // True adds "null" to the type; the column still has to be present in a whole row.
  bool nullable;
  const char* description;
};

// The order here is the order of the properties in every schema built from it. A row added here
// becomes required in Status at once through AllColumns, but is described there only when it is
// also named in the list given to ColumnProperties.
constexpr Column kColumns[] = {
    {"FID", "integer", false, "The status's id"},
    {"FNumber", "string", false, "Its code: its parent's code, a dot, and a part of its own"},
    {"FName", "string", true, "Its name"},
    {"FLevel", "integer", false, "Its depth in the tree, 1 at the top"},
    {"FParentID", "integer", false, "Its parent's FID; 0 at the top"},
    {"FDetail", "integer", false, "1 while it has no children, 0 once it has"},
    {"FWhetherDepr", "integer", true, "Whether assets in this status are depreciated"},
    {"FShortNumber", "string", true, "The part of its code after the last dot"},
};

// The card count beside a row's columns in a detail answer.
Json CardsProperty() {
  return {{"type", "integer"},
          {"minimum", 0},
          {"readOnly", true},
          {"description",
           "How many asset cards use the status, in every card table together; a status in use "
           "cannot be deleted"}};
}

Json ColumnSchema(const Column& column) {
  Json type = column.type;
  // A list of types is how OpenAPI 3.1 allows null: FName gets ["string", "null"], while FID keeps
  // the plain "integer".
  if (column.nullable) type = {column.type, "null"};
  return {{"type", type}, {"description", column.description}};
}

// The properties of the columns named, in the table's order.
Json ColumnProperties(std::initializer_list<std::string> names) {
  // Walks the table and not the names, so {"FName", "FID"} still gives FID first. A name that is
  // not in the table is dropped without an error.
  Json properties = Json::object();
  for (const Column& column : kColumns) {
    for (const std::string& name : names) {
      if (name == column.name) properties[column.name] = ColumnSchema(column);
    }
  }
  return properties;
}

// Includes the nullable columns, since `required` asks for the key to be present and not for a
// value other than null.
Json AllColumns() {
  Json names = Json::array();
  for (const Column& column : kColumns) names.push_back(column.name);
  return names;
}

void AddStatusSchemas(Json& schemas) {
  schemas["Status"] = {
      {"type", "object"},
      {"description",
       "A row of t_FAStatus, keyed as the table spells its columns on every engine. A column a "
       "site has added to the table comes too, keyed as the database names it."},
      {"required", AllColumns()},
      {"properties", ColumnProperties({"FID", "FNumber", "FName", "FLevel", "FParentID", "FDetail",
                                       "FWhetherDepr", "FShortNumber"})}};
  schemas["StatusDetail"] = {
      {"description", "A row of t_FAStatus as Status, with the number of cards that use it"},
      {"allOf",
       {SchemaRef("Status"),
        {{"type", "object"},
         {"required", {"cards"}},
         {"properties", {{"cards", CardsProperty()}}}}}}};
  schemas["StatusSummary"] = {{"type", "object"},
                              {"description", "A row as columns=short lists it"},
                              {"required", {"FID", "FNumber", "FName"}},
                              {"additionalProperties", false},
                              {"properties", ColumnProperties({"FID", "FNumber", "FName"})}};
  Json writable = ColumnProperties({"FNumber", "FName"});
  writable["FWhetherDepr"] = {
      {"type", {"integer", "boolean", "null"}},
      {"description", "Whether assets in this status are depreciated; true is 1, false 0"}};
  schemas["NewStatus"] = {{"type", "object"},
                          {"required", {"FNumber"}},
                          {"additionalProperties", false},
                          {"properties", writable}};
  Json change = ColumnProperties({"FID", "FLevel", "FParentID", "FDetail", "FShortNumber"});
  for (const auto& [name, schema] : writable.items()) change[name] = schema;
  change["cards"] = CardsProperty();
  schemas["StatusChange"] = {
      {"type", "object"},
      {"description",
       "The fields to change, or a whole row as it was read with some of them changed: FID, "
       "FLevel, FParentID, FDetail and FShortNumber are taken only when they equal the stored "
       "values (400 otherwise); cards is left alone. A rename without FNumber keeps the code."},
      {"additionalProperties", false},
      {"properties", change}};
  schemas["Created"] = {{"type", "object"},
                        {"required", {"id"}},
                        {"additionalProperties", false},
                        {"properties", {{"id", {{"type", "integer"}, {"format", "int32"}}}}}};
}

void AddChangeSchemas(Json& schemas) {
  // Leaves out FID, which stands beside `before` and `after` in Changes. At least one column must
  // be present, as a row that stays the same has nothing to report.
  schemas["ChangedValues"] = {
      {"type", "object"},
      {"description", "The columns of one row that the change alters"},
      {"minProperties", 1},
      {"additionalProperties", false},
      {"properties", ColumnProperties({"FNumber", "FName", "FLevel", "FParentID", "FDetail",
                                       "FWhetherDepr", "FShortNumber"})}};
  // Both sides are required for each row and use the same schema, so a client can compare them
  // column by column.
  schemas["Changes"] = {
      {"type", "object"},
      {"description", "Every row the change would alter, ordered by its new code"},
      {"required", {"changes"}},
      {"additionalProperties", false},
      {"properties",
       {{"changes",
         {{"type", "array"},
          {"items",
           {{"type", "object"},
            {"required", {"FID", "before", "after"}},
            {"additionalProperties", false},
            {"properties",
             {{"FID", {{"type", "integer"}, {"format", "int32"}}},
              {"before", SchemaRef("ChangedValues")},
              {"after", SchemaRef("ChangedValues")}}}}}}}}}};
}

Json Described(const char* type, const char* description) {
  return {{"type", type}, {"description", description}};
}

void AddHistorySchemas(Json& schemas) {
  // Has no `minProperties`, unlike ChangedValues: a create has no earlier values and a delete no
  // later ones, yet both keys are required, so one side may be an empty object.
  schemas["HistoryValues"] = {
      {"type", "object"},
      {"description",
       "The columns an entry covers, each with its value before or after the change: every "
       "column for a create (after) and a delete (before), the changed ones otherwise"},
      {"additionalProperties", false},
      {"properties", ColumnProperties({"FNumber", "FName", "FLevel", "FParentID", "FDetail",
                                       "FWhetherDepr", "FShortNumber"})}};
  // All ten keys are required. A value that is not known is sent as null, which `change`, `user`,
  // `machine` and `ip` allow, and is not left out.
  schemas["HistoryEntry"] = {
      {"type", "object"},
      {"description", "The change of one status in one call"},
      {"required",
       {"change", "at", "user", "action", "FID", "FNumber", "machine", "ip", "before", "after"}},
      {"additionalProperties", false},
      {"properties",
       {{"change",
         {{"type", {"integer", "null"}},
          {"description",
           "Shared by the entries of one call; null for a change made outside the "
           "service and the library"}}},
        {"at",
         {{"type", "string"},
          {"format", "date-time"},
          {"description", "When, in UTC to the millisecond"}}},
        {"user", {{"type", {"integer", "null"}}, {"description", "The user who made it"}}},
        {"action",
         {{"type", "string"},
          {"enum", {"create", "update", "delete", "repair"}},
          {"description", "What the change did to the row"}}},
        {"FID", {{"type", "integer"}, {"description", "The status's id"}}},
        {"FNumber",
         {{"type", "string"},
          {"description", "Its code after the change; before it, for a delete"}}},
        {"machine", {{"type", {"string", "null"}}, {"description", "The machine that asked"}}},
        {"ip", {{"type", {"string", "null"}}, {"description", "The address that asked"}}},
        {"before", SchemaRef("HistoryValues")},
        {"after", SchemaRef("HistoryValues")}}}};
  // `next` is required even on the last page, so a client reads on until it is null and need not
  // test for a missing key.
  schemas["HistoryPage"] = {
      {"type", "object"},
      {"description", "A page of the history, newest entry first"},
      {"required", {"entries", "next"}},
      {"additionalProperties", false},
      {"properties",
       {{"entries", {{"type", "array"}, {"items", SchemaRef("HistoryEntry")}}},
        {"next",
         {{"type", {"string", "null"}},
          {"description",
           "An opaque cursor: pass it as `cursor`, with the same filters, for the following "
           "(older) page; null on the last page"}}}}}};
}

void AddServiceSchemas(Json& schemas) {
  schemas["Error"] = {
      {"type", "object"},
      {"description", "The component's error"},
      {"required", {"number", "source", "description"}},
      {"additionalProperties", false},
      {"properties",
       {{"number", Described("integer", "Its number, an HRESULT")},
        {"source", Described("string", "What raised it")},
        {"description", Described("string", "What went wrong, in the language asked for")}}}};
  schemas["DatabaseFacts"] = {
      {"type", "object"},
      {"required",
       {"DBMSName", "DBMSVersion", "MultipleResults", "LikeEscapeClause", "IEF", "NumericFunctions",
        "StringFunctions", "SystemFunctions", "DateTimeFunctions", "IsOracle"}},
      {"additionalProperties", false},
      {"properties",
       {{"DBMSName", Described("string", "The product, as the service's descriptor names it")},
        {"DBMSVersion", Described("string", "Its version, as the descriptor names it")},
        {"MultipleResults", Described("boolean", "One command may return several results")},
        {"LikeEscapeClause", Described("boolean", "LIKE takes an ESCAPE clause")},
        {"IEF", Described("boolean", "The Integrity Enhancement Facility is supported")},
        {"NumericFunctions", Described("integer", "Bitmask of the numeric functions")},
        {"StringFunctions", Described("integer", "Bitmask of the string functions")},
        {"SystemFunctions", Described("integer", "Bitmask of the system functions")},
        {"DateTimeFunctions", Described("integer", "Bitmask of the date and time functions")},
        {"IsOracle", Described("boolean", "The product is Oracle")}}}};
  const auto state = [](const char* value) {
    return Json{{"type", "object"},
                {"required", {"status"}},
                {"additionalProperties", false},
                {"properties", {{"status", {{"type", "string"}, {"const", value}}}}}};
  };
  schemas["Me"] = {
      {"type", "object"},
      {"required", {"user", "rights"}},
      {"additionalProperties", false},
      {"properties",
       {{"user", Described("integer", "The user id the token names")},
        {"rights",
         {{"type", "array"},
          {"description", "What the user may do with usage statuses, in this order"},
          {"uniqueItems", true},
          {"items", {{"type", "string"}, {"enum", {"read", "create", "modify", "delete"}}}}}}}}};
  schemas["Health"] = state("ok");
  schemas["Readiness"] = state("ready");
  schemas["Unready"] = state("database unreachable");
  schemas["OpenApiDocument"] = {{"type", "object"},
                                {"required", {"openapi", "info", "paths"}},
                                {"properties", {{"openapi", {{"type", "string"}}}}}};
}

// The order of the calls affects only the order of the output: references are plain text, so a
// schema may name one that is added later.
Json Schemas() {
  Json schemas;
  AddStatusSchemas(schemas);
  AddChangeSchemas(schemas);
  AddHistorySchemas(schemas);
  AddServiceSchemas(schemas);
  return schemas;
}

Json ErrorAnswers() {
  Json responses;
  for (const ErrorAnswer& answer : kErrorAnswers) {
    responses[answer.name] = Answer(answer.description, SchemaRef("Error"));
  }
  // Works on the entry the loop has just made, so it must come after the loop, which would
  // otherwise overwrite the headers.
  responses["Unauthorized"]["headers"]["WWW-Authenticate"] =
      Header("The scheme the service takes", {{"type", "string"}, {"const", "Bearer"}});
  // No operation answers 405 (an operation is a method the path takes), so
  // no operation names this one: it is the answer of every path to any
  // other method.
  responses["MethodNotAllowed"]["headers"]["Allow"] =
      Header("The methods the path takes, HEAD with GET", {{"type", "string"}});
  return responses;
}

Json Tags() {
  return {{{"name", "Statuses"}, {"description", "The usage statuses, a tree by code"}},
          {{"name", "History"},
           {"description",
            "Who changed which status, when and from where; written by the database with "
            "each change, never edited"}},
          {{"name", "Users"}, {"description", "The user a token names, and what they may do"}},
          {{"name", "Database"}, {"description", "The database the service calls"}},
          {{"name", "Service"},
           {"description",
            "The service itself: whether it runs and is ready, its metrics and "
            "this document"}}};
}

constexpr const char* kDescription =
    "The usage statuses of fixed assets, kept as a tree by code. Every /api/ call needs a bearer "
    "token made by `fastatus token add` and runs as its user. Errors are the component's own, "
    "in the language of Accept-Language. Every GET also takes HEAD; a method a path does not "
    "take is answered 405 with Allow (components/responses/MethodNotAllowed).";

}  // namespace

// The `security` at the end makes the bearer token the default for every operation, and its name
// must equal the key under `securitySchemes`. Version 3.1 is needed for the lists of types and the
// `const` values in the schemas.
Json OpenApiDocument::Document() {
  return {{"openapi", "3.1.0"},
          {"info",
           {{"title", "fastatus"},
            {"version", "1"},
            {"description", kDescription},
            {"license", {{"name", "Proprietary"}, {"identifier", "LicenseRef-Proprietary"}}}}},
          {"servers", {{{"url", "/"}, {"description", "The server that serves this document"}}}},
          {"tags", Tags()},
          {"paths", Paths()},
          {"components",
           {{"schemas", Schemas()},
            {"responses", ErrorAnswers()},
            {"securitySchemes",
             {{"bearer",
               {{"type", "http"},
                {"scheme", "bearer"},
                {"description", "A token of `fastatus token add`"}}}}}}},
          {"security", {{{"bearer", Json::array()}}}}};
}

}  // namespace fa
