# The two commands of the README. Both install what is missing first.
BUILD ?= build

.PHONY: run test build deps bench

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$$(nproc)

run: build
	bash scripts/run $(BUILD)/kalvitra

test: build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

bench: build
	bash scripts/bench $(BUILD)
