// The exposition text: values that were not read have no sample, the two formats differ where
// they must, and label values cannot break a line.
#include "cli/metrics_text.h"
#include "cli/serve_command.h"
#include "tests/support/battery_packs.h"

#include <gtest/gtest.h>

namespace {

using interp::BatteryField;
using interp::ReadingState;

// A present pack at 11474 mV, -1500 mA and 27.7 °C with every field marked read. 3S2P makes three
// cells series cells, so the zero fourth cell voltage must produce no sample.
interp::BatteryInfo ReadPack(int index) {
  interp::BatteryInfo info = testing_support::PresentPack(
      index, {.voltage = 11474, .current = -1500, .temperature = 27.7f});
  info.states.MarkRead();
  info.packConfigText = L"3S2P";
  info.cellVoltage = {3824, 3830, 3820, 0};
  info.batteryStatus = 0x0020;  // fully charged
  return info;
}

// Two identical packs, last refreshed at 1000 s, so a now of 1002.5 gives an age of 2.5.
cli::MetricsSnapshot TwoPacks() {
  cli::MetricsSnapshot s;
  s.machineKind = "virtual";
  s.machineName = "lab-07";
  s.backend = "window";
  s.batteries[0] = ReadPack(1);
  s.batteries[1] = ReadPack(2);
  s.lastRefreshSeconds = 1000;
  return s;
}

bool Has(const std::string& text, const std::string& line) {
  // The match must be followed directly by a line end, so the value has to match in full and not
  // just as a prefix.
  return text.find(line + "\n") != std::string::npos;
}

// Milli-units become base units: 11474 mV → 11.474, -1500 mA → -1.5, cell 3 at 3820 mV → 3.82.
// Status 0x0020 sets fully_charged and leaves discharging at 0.
TEST(MetricsText, ReadValuesInBaseUnitsAndOnlyTheSeriesCellsOfThePack) {
  const std::string text =
      cli::RenderMetrics(TwoPacks(), {.nowSeconds = 1002.5}, cli::MetricsFormat::kText);
  EXPECT_TRUE(Has(text, "packwatch_battery_voltage_volts{battery=\"1\"} 11.474")) << text;
  EXPECT_TRUE(Has(text, "packwatch_battery_current_amperes{battery=\"2\"} -1.5"));
  EXPECT_TRUE(Has(text, "packwatch_battery_temperature_celsius{battery=\"1\"} 27.7"));
  EXPECT_TRUE(Has(text, "packwatch_battery_cell_voltage_volts{battery=\"1\",cell=\"3\"} 3.82"));
  EXPECT_EQ(text.find("cell=\"4\""), std::string::npos) << "a 3S pack has no fourth cell";
  EXPECT_TRUE(Has(text, "packwatch_battery_status_bit{battery=\"1\",bit=\"fully_charged\"} 1"));
  EXPECT_TRUE(Has(text, "packwatch_battery_status_bit{battery=\"1\",bit=\"discharging\"} 0"));
  EXPECT_TRUE(Has(text, "packwatch_last_refresh_age_seconds 2.5"));
  EXPECT_TRUE(Has(text, "# TYPE packwatch_refreshes_total counter"));
  // Only the OpenMetrics format ends with # EOF.
  EXPECT_EQ(text.find("# EOF"), std::string::npos);
}

// Each way a value can fail to be a reading removes exactly its samples.
TEST(MetricsText, ValuesThatAreNotOkHaveNoSample) {
  struct Case {
    const char* what;
    void (*damage)(interp::BatteryInfo&);
    std::vector<std::string> gone;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"voltage unreadable",
       [](interp::BatteryInfo& i) { i.states.Fail(BatteryField::kVoltage, "x"); },
       {"packwatch_battery_voltage_volts{battery=\"1\"}"},
       {"packwatch_battery_current_amperes{battery=\"1\"}",
        "packwatch_battery_present{battery=\"1\"} 1"}},
      {"one cell not provided",
       [](interp::BatteryInfo& i) {
         // Only cell 2 loses its sample; cell 1 keeps its own.
         i.states.Set(BatteryField::kCellVoltage2, ReadingState::kNotProvided);
       },
       {"battery=\"1\",cell=\"2\""},
       {"packwatch_battery_cell_voltage_volts{battery=\"1\",cell=\"1\"}"}},
      {"pack absent",
       [](interp::BatteryInfo& i) {
         // Absent keeps the present series at 0 but drops the readings, info and status bits.
         i.present = false;
         i.states.MarkAbsent();
       },
       {"packwatch_battery_voltage_volts{battery=\"1\"}", "packwatch_battery_info{battery=\"1\"",
        "packwatch_battery_status_bit{battery=\"1\""},
       {"packwatch_battery_present{battery=\"1\"} 0"}},
      {"pack unreadable",
       [](interp::BatteryInfo& i) { i.states.MarkUnreadable("the I2C block read failed"); },
       {"packwatch_battery_present{battery=\"1\"}",
        "packwatch_battery_voltage_volts{battery=\"1\"}"},
       {"packwatch_battery_voltage_volts{battery=\"2\"}"}},
  };
  for (const Case& c : cases) {
    cli::MetricsSnapshot s = TwoPacks();
    // Only battery 1 of a fresh snapshot is damaged, so battery 2 always still shows its samples.
    c.damage(*s.batteries[0]);
    const std::string text = cli::RenderMetrics(s, {}, cli::MetricsFormat::kText);
    for (const std::string& gone : c.gone)
      EXPECT_EQ(text.find(gone), std::string::npos) << c.what << ": " << gone;
    for (const std::string& kept : c.kept)
      EXPECT_NE(text.find(kept), std::string::npos) << c.what << ": " << kept;
  }
}

TEST(MetricsText, OpenMetricsNamesCounterFamiliesWithoutTotalAndEnds) {
  cli::MetricsSnapshot s = TwoPacks();
  // Read errors are counted per battery and reason.
  s.readErrors[{"1", "i2c"}] = 3;
  const std::string text = cli::RenderMetrics(s, {}, cli::MetricsFormat::kOpenMetrics);
  EXPECT_TRUE(Has(text, "# TYPE packwatch_read_errors counter"));
  // The TYPE line names the family without _total, and its sample carries the suffix.
  EXPECT_TRUE(Has(text, "packwatch_read_errors_total{battery=\"1\",reason=\"i2c\"} 3"));
  // The last six characters are the end marker with its line end.
  EXPECT_EQ(text.substr(text.size() - 6), "# EOF\n");
  EXPECT_EQ(cli::NegotiateMetricsFormat(
                "application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5"),
            cli::MetricsFormat::kOpenMetrics);
  EXPECT_EQ(cli::NegotiateMetricsFormat("*/*"), cli::MetricsFormat::kText);
}

TEST(MetricsText, LabelValuesAreEscapedAndUtf8) {
  cli::MetricsSnapshot s = TwoPacks();
  // The name holds a quote, a backslash, a newline, é (U+00E9) and control U+0001.
  s.batteries[0]->manufacturerName = std::wstring(L"A\"B\\C\nD") + wchar_t{0xE9} + wchar_t{0x01};
  const std::string text = cli::RenderMetrics(s, {}, cli::MetricsFormat::kText);
  EXPECT_NE(text.find("manufacturer_name=\"A\\\"B\\\\C\\nD\xC3\xA9?\""), std::string::npos) << text;
}

TEST(ServeListen, AddressesAndPorts) {
  const struct {
    const char* text;
    const char* host;  // null: refused
    int port;
  } cases[] = {
      {"127.0.0.1:9477", "127.0.0.1", 9477},
      {"[::1]:0", "::1", 0},
      {"0.0.0.0:80", "0.0.0.0", 80},
      {"::1:9477", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},
      {"127.0.0.1:65536", nullptr, 0},
      {":9477", nullptr, 0},
      {"127.0.0.1:94x", nullptr, 0},
      {"[]:9477", nullptr, 0},
  };
  // An IPv6 host needs brackets, so ::1:9477 is refused. A missing host or port, a port above
  // 65535, non-digits and empty brackets are also refused, while port 0 is accepted.
  for (const auto& c : cases) {
    const std::optional<cli::ListenAddress> parsed = cli::ParseListenAddress(c.text);
    if (c.host == nullptr) {
      EXPECT_FALSE(parsed) << c.text;
    } else {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(parsed->host, c.host);
      EXPECT_EQ(parsed->port, c.port);
    }
  }
}

}  // namespace
