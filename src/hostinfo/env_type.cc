/*
 * Classifies the hosting environment by which platform variables are present. The rules are
 * checked in order and the first match wins, so a host that matches two rules gets the earlier
 * one. GetEnvType computes the answer once per process.
 */
#include "envknob/env.h"
#include "envknob/envknob.h"
#include "hostinfo/hostinfo.h"

namespace orvane::hostinfo {

std::string EnvTypeWith(const std::function<std::string(std::string_view)>& getenv) {
  // True only when every listed variable is non-empty; a variable that is set but empty counts as
  // absent.
  auto all = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
      if (getenv(n).empty()) return false;
    }
    return true;
  };
  if (all({"K_REVISION", "K_CONFIGURATION", "K_SERVICE", "PORT"})) return "kn";
  if (all({"AWS_LAMBDA_FUNCTION_NAME", "AWS_LAMBDA_FUNCTION_VERSION",
           "AWS_LAMBDA_INITIALIZATION_TYPE", "AWS_LAMBDA_RUNTIME_API"})) {
    return "lm";
  }
  // PORT also appears in the first rule, so a host that sets the K_ variables and PORT gets "kn"
  // before this rule is reached.
  if (all({"PORT", "DYNO"})) return "hr";
  if (all({"APPSVC_RUN_ZIP", "WEBSITE_STACK", "WEBSITE_AUTH_AUTO_AAD"})) return "az";
  // The whole value must match exactly, not just be present.
  if (getenv("AWS_EXECUTION_ENV") == "AWS_ECS_FARGATE") return "fg";
  if (all({"FLY_APP_NAME", "FLY_REGION"})) return "fly";
  if (all({"KUBERNETES_SERVICE_HOST", "KUBERNETES_SERVICE_PORT"})) return "k8s";
  if (getenv("OV_HOST_ENV") == "dde") return "dde";
  if (all({"REPL_OWNER", "REPL_SLUG"})) return "repl";
  return "";
}

std::string GetEnvType() {
  // Only OV_HOST_ENV is one of the program's knobs; the others are the
  // platforms' own variables and stay out of the knob record.
  static const std::string v = EnvTypeWith([](std::string_view name) {
    return name == "OV_HOST_ENV" ? envknob::String(name) : envknob::Getenv(name);
  });
  return v;
}

}  // namespace orvane::hostinfo
