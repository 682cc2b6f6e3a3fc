// The basal area module: its measurements, their file and photos, and the
// recognition of stems on the photo shown.
#include "forestry/Basal.h"

#include "coords/Grid.h"
#include "forestry/BasalFile.h"
#include "forestry/Forestry.h"
#include "forestry/PhotoMapView.h"
#include "forestry/StemRecognizer.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "features/Record.h"
#include "raster/RasterJpeg.h"
#include "settings/SettingsData.h"
#include "ui/files/FileSelector.h"

#include <memory>

namespace {

std::string BasalFolderOf(const String& root)
{
    std::string folder(root.GetText());
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder + "ForestryData/Basal/";
}

} // namespace

Basal::Basal()
{
    Grid* grid = photoMap.GetGrid();
    if (grid) {
        grid->SetEllipsoid(6378137.0, 298.257223563, 0, 0, 0, 0, 0, 0, 0);
        grid->SetProjection(ProjWebMercator, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    }
    BuildSpeciesProperty();
}

Basal::~Basal()
{
    if (listPanel)
        listPanel->Forget();
    if (measurePanel)
        measurePanel->Forget();
}

void Basal::BuildSpeciesProperty()
{
    speciesEnum.DefineText(ValueEnumByName, "KTT", "SpeciesEnum", "Select", "Select tree species", nullptr);
    speciesEnum.multiSelect = true;
    String list;
    for (int i = 0; i < BasalSpeciesCountRows; ++i) {
        list.Append(BasalSpeciesTable[i].abbreviation);
        list.Append(";");
    }
    speciesEnum.items.Clear();
    speciesEnum.FillEnum(list.GetText());
}

bool Basal::GetParcelId(String& out)
{
    Record record;
    if (!GetSelectedParcel(record))
        return false;
    const char* text = record.GetText(1);
    if (!text || !IsSafeFileName(text) || std::string(text).size() > 200) {
        LogMessage(LogWarning, "Invalid parcel identifier!", nullptr);
        return false;
    }
    out.Set(text);
    return true;
}

bool ForestryBasal::GetSelectedParcel(Record& out)
{
    return forestry && forestry->GetSelectedParcel(out);
}

bool ForestryBasal::GetParcelId(String& out)
{
    return forestry && forestry->GetParcelFileId(out);
}

std::string Basal::FilePath() const
{
    if (parcelId.IsEmpty())
        return std::string();
    return BasalFolderOf(DataRoot()) + parcelId.GetText() + ".bas";
}

std::string Basal::PhotoFolder() const
{
    if (current.name.IsEmpty())
        return std::string();
    String work = SettingsData::CopyText(SettingsData::Get().app.workDir);
    if (work.IsEmpty())
        work = DataRoot();
    return BasalFolderOf(work) + current.name.GetText() + "/";
}

LayerRaster* Basal::GetPhotoLayer()
{
    return dynamic_cast<LayerRaster*>(photoMap.GetAt(0));
}

BasalPhoto* Basal::GetCurrentPhoto()
{
    LayerRaster* layer = GetPhotoLayer();
    return layer ? current.FindPhoto(layer->Source.GetText()) : nullptr;
}

String Basal::SelectedSpecies() const
{
    String name;
    speciesEnum.GetEnumNameByValue(selectedSpecies, name);
    return name;
}

bool Basal::RemovePhoto(const char* path)
{
    BasalPhoto* photo = current.FindPhoto(path);
    if (!photo)
        return false;
    current.photos.erase(current.photos.begin() + (photo - current.photos.data()));
    return true;
}

bool Basal::OpenPhoto(const char* path)
{
    CallTrace trace("Basal::OpenPhoto");
    if (!path || !*path)
        return false;
    // The photo already shown: its whole frame again. Its bound came with
    // the file and cannot be worked out anew, so it is kept as it is.
    if (LayerRaster* shown = GetPhotoLayer(); shown && String(shown->Source.GetText()) == path) {
        if (photoView)
            photoView->ZoomToWindow(shown->GetBound(), true);
        return true;
    }
    std::string file(path);
    const size_t slash = file.find_last_of('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (FileExists(path) != 1) {
        LogMessage(LogError, "File does not exist!", name.c_str());
        return false;
    }
    auto raster = std::make_unique<RasterJpeg>();
    raster->Source.SetText(path);
    if (!raster->Open()) {
        LogMessage(LogError, "Photo open error!", path);
        return false;
    }
    const size_t dot = name.find_last_of('.');
    photoMap.Erase(name.substr(0, dot).c_str());
    RasterJpeg* shown = raster.get();
    if (!photoMap.Append(raster.release()))
        return false;
    Save();
    shown->CalcBound(0);
    if (photoView)
        photoView->ZoomToWindow(shown->bound, true);
    return true;
}

bool Basal::NewBasal()
{
    if (measures.size() >= size_t(BasalMaxCount))
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    SplitTime(GetNowTime(), year, month, day, hour, minute, seconds);
    BasalMeasure m;
    m.year = year;
    m.serial = 1;
    for (const BasalMeasure& other : measures) {
        if (other.year == year && other.serial >= m.serial)
            m.serial = other.serial + 1;
    }
    m.name = parcelId;
    measures.push_back(std::move(m));
    return true;
}

bool Basal::SaveFile()
{
    CallTrace trace("Basal::SaveFile");
    // Without a parcel there is no file to write: a bare ".bas" never is.
    const std::string path = FilePath();
    if (path.empty())
        return false;
    const std::string folder = BasalFolderOf(DataRoot());
    if (FileExists(folder.c_str()) != 2 && CreateFolders(folder.c_str()) < 0)
        return false;
    // A file that did not read whole is kept aside before the first
    // rewrite: what could not be read is not lost with it.
    if (keepUnreadFile && FileExists(path.c_str()) == 1) {
        const std::string kept = path + ".unread";
        if (FileExists(kept.c_str()) == 0 && !CopyPath(path.c_str(), kept.c_str()))
            return false;
    }
    if (!WriteBasalFile(path.c_str(), measures))
        return false;
    keepUnreadFile = false;
    return true;
}

bool Basal::Save()
{
    if (currentIndex < 0 || size_t(currentIndex) >= measures.size())
        return false;
    measures[size_t(currentIndex)] = current;
    return SaveFile();
}

bool Basal::Load()
{
    CallTrace trace("Basal::Load");
    measures.clear();
    keepUnreadFile = false;
    const std::string path = FilePath();
    if (path.empty())
        return false;
    const bool read = ReadBasalFile(path.c_str(), parcelId.GetText(), measures);
    keepUnreadFile = !read && GetFileSize(path.c_str()) > 0;
    return read;
}

bool Basal::GenerateBands(bool replace)
{
    CallTrace trace("Basal::GenerateBands");
    BasalPhoto* photo = GetCurrentPhoto();
    if (!photo)
        return false;
    if (replace)
        photo->bands.clear();
    LayerRaster* raster = GetPhotoLayer();
    if (!photo->bands.empty() || !raster)
        return false;
    const SettingsData::SettingsStockCamera& s = SettingsData::Get().stockCamera;
    auto recognizer = std::make_unique<StemRecognizer>();
    std::vector<DetectedStem> stems;
    if (StemRecognizer::Recognize(*recognizer, s.ImageDist.GetReal(), s.SensorWidth.GetReal(), *raster, stems)) {
        const String species = SelectedSpecies();
        for (const DetectedStem& stem : stems) {
            if (photo->bands.size() >= size_t(BasalMaxCount))
                break;
            BasalBand band;
            band.species = species;
            band.x1 = stem.left;
            band.x2 = stem.right;
            band.y1 = band.y2 = stem.row;
            photo->bands.push_back(band);
        }
    }
    return true;
}

bool Basal::RenderPhotoView(bool onlyIfDirty)
{
    return photoView && photoView->Render(onlyIfDirty);
}
