#include "metrics/exposition.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vrr::metrics {
namespace {

struct RenderCase {
  const char* name;
  std::vector<FamilySnapshot> families;
  const char* expected;
};

void PrintTo(const RenderCase& c, std::ostream* os) {
  *os << c.name;
}

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, WritesTheExpositionText) {
  EXPECT_EQ(render(GetParam().families), GetParam().expected);
}

const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Families, RenderTest,
    ::testing::Values(
        RenderCase{"family_without_samples_keeps_help_and_type",
                   {{"vontari_tokens_total", "Tokens used.", Kind::Counter, {}, {}}},
                   "# HELP vontari_tokens_total Tokens used.\n"
                   "# TYPE vontari_tokens_total counter\n"},
        RenderCase{"unlabelled_gauge",
                   {{"vontari_runs_active", "Runs.", Kind::Gauge, {{{}, 2}}, {}}},
                   "# HELP vontari_runs_active Runs.\n"
                   "# TYPE vontari_runs_active gauge\n"
                   "vontari_runs_active 2\n"},
        RenderCase{"label_values_escaped_help_escaped",
                   {{"m",
                     "a \\ b\nc \"q\"",
                     Kind::Counter,
                     {{{{"engine", "a\"b\\c\nd"}, {"direction", "input"}}, 1.5}},
                     {}}},
                   "# HELP m a \\\\ b\\nc \"q\"\n"
                   "# TYPE m counter\n"
                   "m{engine=\"a\\\"b\\\\c\\nd\",direction=\"input\"} 1.5\n"},
        RenderCase{
            "special_values",
            {{"g",
              "h",
              Kind::Gauge,
              {{{{"k", "inf"}}, kInf},
               {{{"k", "neg"}}, -kInf},
               {{{"k", "nan"}}, std::numeric_limits<double>::quiet_NaN()},
               {{{"k", "small"}}, 0.005}},
              {}}},
            "# HELP g h\n# TYPE g gauge\n"
            "g{k=\"inf\"} +Inf\ng{k=\"neg\"} -Inf\ng{k=\"nan\"} NaN\ng{k=\"small\"} 0.005\n"},
        RenderCase{"histogram_buckets_sum_count",
                   {{"d",
                     "Durations.",
                     Kind::Histogram,
                     {},
                     {{{{"engine", "shell"}}, {0.1, 1}, {1, 3}, 4, 7.25}}}},
                   "# HELP d Durations.\n# TYPE d histogram\n"
                   "d_bucket{engine=\"shell\",le=\"0.1\"} 1\n"
                   "d_bucket{engine=\"shell\",le=\"1\"} 3\n"
                   "d_bucket{engine=\"shell\",le=\"+Inf\"} 4\n"
                   "d_sum{engine=\"shell\"} 7.25\n"
                   "d_count{engine=\"shell\"} 4\n"},
        RenderCase{"unlabelled_histogram_has_only_le",
                   {{"d", "h", Kind::Histogram, {}, {{{}, {5}, {0}, 0, 0}}}},
                   "# HELP d h\n# TYPE d histogram\n"
                   "d_bucket{le=\"5\"} 0\nd_bucket{le=\"+Inf\"} 0\nd_sum 0\nd_count 0\n"}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrr::metrics
