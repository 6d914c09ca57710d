module orvane/bench/godecode

go 1.19
