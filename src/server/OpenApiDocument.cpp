#include "server/OpenApiDocument.h"

#include <string>

namespace fa {

namespace {

using Json = nlohmann::ordered_json;

Json Ref(const std::string& name) { return {{"$ref", "#/components/schemas/" + name}}; }

Json JsonContent(const Json& schema) { return {{"application/json", {{"schema", schema}}}}; }

Json Answer(const std::string& description, const Json& schema) {
  return {{"description", description}, {"content", JsonContent(schema)}};
}

// The errors every call may answer with, besides its own.
Json WithErrors(Json responses) {
  for (const auto& [status, text] : std::initializer_list<std::pair<const char*, const char*>>{
           {"400", "bad input, malformed JSON or an unknown field"},
           {"401", "no token, or a token unknown or revoked"},
           {"403", "the token's user lacks the right"},
           {"404", "no such status"},
           {"409", "the tree forbids it: code taken, in use, children, own subtree"},
           {"413", "body too large"},
           {"500", "any other error"},
           {"503", "database unreachable"}}) {
    if (!responses.contains(status)) responses[status] = Answer(text, Ref("Error"));
  }
  return responses;
}

Json IdParameter() {
  return {{"name", "id"}, {"in", "path"}, {"required", true}, {"schema", {{"type", "integer"}}}};
}

Json QueryParameter(const char* name, Json schema, const char* description) {
  return {
      {"name", name}, {"in", "query"}, {"schema", std::move(schema)}, {"description", description}};
}

Json Paths() {
  Json paths;
  paths["/api/statuses"]["get"] = {
      {"summary", "List statuses (all, or one status's subtree)"},
      {"parameters",
       {QueryParameter("parent", {{"type", "integer"}, {"default", 0}},
                       "Only this status's subtree (0: all)"),
        QueryParameter("includeParent", {{"type", "integer"}, {"enum", {0, 1}}, {"default", 1}},
                       "1 also lists the parent itself"),
        QueryParameter("sort", {{"type", "string"}}, "Columns, each with ASC or DESC"),
        QueryParameter("columns", {{"type", "string"}, {"enum", {"short", "all"}}},
                       "short: FID, FNumber, FName")}},
      {"responses",
       WithErrors({{"200", Answer("the rows", {{"type", "array"}, {"items", Ref("Status")}})}})}};
  paths["/api/statuses"]["post"] = {
      {"summary", "Create a status"},
      {"requestBody", {{"required", true}, {"content", JsonContent(Ref("StatusFields"))}}},
      {"responses",
       WithErrors({{"201", Answer("created; Location names it",
                                  {{"type", "object"},
                                   {"properties", {{"id", {{"type", "integer"}}}}}})}})}};
  paths["/api/statuses/{id}"]["get"] = {
      {"summary", "Read a status by FID"},
      {"parameters", {IdParameter()}},
      {"responses", WithErrors({{"200", Answer("the status", Ref("Status"))}})}};
  paths["/api/statuses/{id}"]["patch"] = {
      {"summary", "Rename a status or change its code (its subtree follows)"},
      {"parameters",
       {IdParameter(), QueryParameter("dryRun", {{"type", "integer"}, {"enum", {0, 1}}},
                                      "1: report the changes and write nothing")}},
      {"requestBody", {{"required", true}, {"content", JsonContent(Ref("StatusFields"))}}},
      {"responses",
       WithErrors({{"200", Answer("the status as it is now, or with dryRun=1 the changes",
                                  {{"oneOf", {Ref("Status"), Ref("Changes")}}})}})}};
  paths["/api/statuses/{id}"]["delete"] = {
      {"summary", "Delete a status"},
      {"parameters", {IdParameter()}},
      {"responses", WithErrors({{"204", {{"description", "deleted"}}}})}};
  paths["/api/statuses/by-number/{code}"]["get"] = {
      {"summary", "Read a status by code (percent-encoded)"},
      {"parameters",
       {{{"name", "code"}, {"in", "path"}, {"required", true}, {"schema", {{"type", "string"}}}}}},
      {"responses", WithErrors({{"200", Answer("the status", Ref("Status"))}})}};
  paths["/api/info"]["get"] = {
      {"summary", "What the database product can do"},
      {"responses", WithErrors({{"200", Answer("the facts", {{"type", "object"}})}})}};
  for (const char* path : {"/healthz", "/readyz"}) {
    paths[path]["get"] = {
        {"summary", std::string(path) == "/healthz" ? "Alive" : "Database reachable"},
        {"security", Json::array()},
        {"responses", {{"200", {{"description", "yes"}}}, {"503", {{"description", "no"}}}}}};
  }
  paths["/metrics"]["get"] = {
      {"summary", "Prometheus text: requests and latency by route and status"},
      {"security", Json::array()},
      {"responses", {{"200", {{"description", "the metrics"}}}}}};
  return paths;
}

Json Schemas() {
  Json schemas;
  schemas["Error"] = {{"type", "object"},
                      {"properties",
                       {{"number", {{"type", "integer"}}},
                        {"source", {{"type", "string"}}},
                        {"description", {{"type", "string"}}}}}};
  schemas["StatusFields"] = {{"type", "object"},
                             {"additionalProperties", false},
                             {"properties",
                              {{"FNumber", {{"type", "string"}}},
                               {"FName", {{"type", {"string", "null"}}}},
                               {"FWhetherDepr", {{"type", {"integer", "boolean", "null"}}}}}}};
  schemas["Status"] = {{"type", "object"},
                       {"description", "Keyed by the column names as the database reports them"}};
  schemas["Changes"] = {{"type", "object"},
                        {"properties",
                         {{"changes",
                           {{"type", "array"},
                            {"items",
                             {{"type", "object"},
                              {"properties",
                               {{"FID", {{"type", "integer"}}},
                                {"before", {{"type", "object"}}},
                                {"after", {{"type", "object"}}}}}}}}}}}};
  return schemas;
}

}  // namespace

Json OpenApiDocument::Document() {
  return {{"openapi", "3.0.3"},
          {"info",
           {{"title", "fastatus"},
            {"version", "1"},
            {"description", "The usage statuses of fixed assets, kept as a code tree."}}},
          {"paths", Paths()},
          {"components",
           {{"schemas", Schemas()},
            {"securitySchemes", {{"bearer", {{"type", "http"}, {"scheme", "bearer"}}}}}}},
          {"security", {{{"bearer", Json::array()}}}}};
}

}  // namespace fa
