// How long a refresh spends reading a large catalog reply and planning the
// list: the window is blocked meanwhile.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "catalog/catalog_records.h"
#include "catalog/product_list_plan.h"

namespace {

// Builds a reply of two header fields, then one record per product: each record starts with \x02
// and holds 19 fields separated by \x01. Field 4 is 4000 characters and field 5 is 180, so each
// record is over 4 KB. Only products whose index is a multiple of 3 get "19.95" in field 12.
std::string LargeCatalog(int products) {
  std::string reply =
      "calder\x01"
      "Calder Simulation Studios";
  for (int i = 0; i < products; ++i) {
    const std::string id = "prod" + std::to_string(i);
    const std::string fields[19] = {id,
                                    "Product number " + std::to_string(i),
                                    "24.95",
                                    "",
                                    std::string(4000, 'd'),
                                    std::string(180, 's'),
                                    "Category" + std::to_string(i % 7) + ",Other",
                                    "No",
                                    "",
                                    "",
                                    "",
                                    "",
                                    i % 3 ? "" : "19.95",
                                    "",
                                    "01",
                                    "",
                                    "https://support.example/" + id,
                                    "",
                                    "10|prod1"};
    reply += '\x02';
    // A separator goes before every field except the first, so each record has 18 separators.
    for (int f = 0; f < 19; ++f) reply += (f ? "\x01" : "") + fields[f];
  }
  return reply;
}

void BM_ParseCatalog(benchmark::State& state) {
  const std::string reply = LargeCatalog(static_cast<int>(state.range(0)));
  std::vector<std::string> records;
  std::vector<CatalogRow> rows;
  for (auto _ : state) {
    // DoNotOptimize keeps the parse from being dropped as unused. The same two vectors are passed
    // on every iteration.
    benchmark::DoNotOptimize(ParseCatalogReply(reply, static_cast<long>(reply.size()), records, rows));
  }
  // Gives a throughput figure: reply size times iterations. With 50 products the reply is over
  // 209,000 bytes per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ParseCatalog)->Arg(50)->Arg(500);

void BM_PlanList(benchmark::State& state) {
  const std::string reply = LargeCatalog(static_cast<int>(state.range(0)));
  std::vector<std::string> records;
  std::vector<CatalogRow> rows;
  // Parsing and filling happen once, before the timed loop, so only PlanProductList is measured.
  ParseCatalogReply(reply, static_cast<long>(reply.size()), records, rows);
  std::vector<CatalogProduct> products(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) FillCatalogProduct(rows[i], products[i]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        PlanProductList(products, "", [](const std::string& id) { return id.size() % 2 ? 1 : 0; }));
  }
}
// Each Arg value reaches the benchmark as state.range(0), the product count.
BENCHMARK(BM_PlanList)->Arg(50)->Arg(500);

}  // namespace
