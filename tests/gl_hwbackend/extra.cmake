set(test_timeout 120)
