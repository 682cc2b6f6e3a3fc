#pragma once

// One data set for the agreement tests: a CSV of trees made here, turned
// into a shapefile by ogr2ogr (our layer reads it) and imported from that
// shapefile into SQLite by ogr2ogr (sqlite3 runs the same statements).
#include "formats/vector/VectorShpDbf.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

struct TreesData {
    std::string folder;
    std::string shp;
    std::string sqlite;

    // rows trees with id, kind (a few texts in mixed case, one with an
    // apostrophe), height (real, two decimals, some empty), dbh (integer).
    bool Make(const std::string& dir, int rows)
    {
        folder = dir;
        shp = dir + "/trees.shp";
        sqlite = dir + "/trees.sqlite";
        std::ofstream csv(dir + "/trees.csv");
        csv << "id,kind,height,dbh,x,y\n";
        const char* kinds[] = {"oak", "Oak", "birch", "ash", "o'pine", "elm tree"};
        std::mt19937 random(20261218);
        for (int i = 0; i < rows; ++i) {
            char height[32] = "";
            if (random() % 17 != 0)
                std::snprintf(height, sizeof height, "%.2f", double(random() % 4000) / 100.0 + 1);
            csv << i + 1 << ",\"" << kinds[random() % 6] << "\"," << height << "," << random() % 90 + 5 << ","
                << 3000 + int(random() % 1000) << "," << 6000 + int(random() % 1000) << "\n";
        }
        csv.close();
        const std::string make = "cd '" + dir + "' && ogr2ogr -f 'ESRI Shapefile' trees.shp trees.csv"
            " -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y -oo AUTODETECT_TYPE=YES -select id,kind,height,dbh"
            " > ogr.log 2>&1 && ogr2ogr -f SQLite trees.sqlite trees.shp >> ogr.log 2>&1";
        return std::system(make.c_str()) == 0;
    }

    // Our layer of the shapefile.
    bool Load(VectorShpDbf& layer) const
    {
        layer.Name.SetText("Trees");
        layer.Source.SetText(shp.c_str());
        return layer.Load(nullptr);
    }

    // The output lines of sqlite3 running script on the imported table.
    std::vector<std::string> Sql(const std::string& script) const
    {
        const std::string sql = folder + "/q.sql", out = folder + "/q.out";
        std::ofstream(sql) << script;
        std::vector<std::string> lines;
        if (std::system(("sqlite3 '" + sqlite + "' < '" + sql + "' > '" + out + "'").c_str()) != 0)
            return lines;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static bool ToolsPresent()
    {
        return std::system("command -v ogr2ogr > /dev/null && command -v sqlite3 > /dev/null"
                           " && command -v ogrinfo > /dev/null") == 0;
    }
};
