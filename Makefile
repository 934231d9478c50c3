# The two commands of the README. Both install what is missing first.
BUILD ?= build

.PHONY: run test build deps bench test-sanitize

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$$(nproc)

run: build
	bash scripts/run $(BUILD)/kalvitra

test: build
	$(MAKE) test-sanitize
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

# The worker and window suites again under AddressSanitizer and UBSan: the
# worker releases itself on its own thread, so leaks and use-after-free show here.
SANITIZED_SUITES = tst_scraper tst_attempts tst_phoneintake tst_proxyrotation tst_runcontrol tst_mainwindow
test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DKALVITRA_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j$$(nproc) --target $(SANITIZED_SUITES)
	cd $(BUILD)-sanitize && \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -R '^($(shell echo $(SANITIZED_SUITES) | tr ' ' '|'))$$'

bench: build
	bash scripts/bench $(BUILD)
