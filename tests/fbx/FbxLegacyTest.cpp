// FBX 6.x documents, one small one per feature, as text and as the same records in binary: named
// objects with Properties60 joined by name, takes with channel trees and key lists, skins, and
// blend-shape targets inside the mesh.
#include "fbx/FbxRecord.h"
#include "tests/fbx/FbxFixtures.h"
#include "tests/fbx/SceneInvariants.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fbxtest;

namespace {

// Wraps caller-supplied lines in the header, Objects, Connections and Takes sections. Each
// supplied string must end in a newline because a closing brace follows it directly. `version`
// lands after "FBXVersion: "; for example, 5800 writes "FBXVersion: 5800".
std::string document(const std::string& objects, const std::string& connections,
                     const std::string& takes = "", int version = 6100) {
    return "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: " +
           std::to_string(version) + "\n}\nObjects:  {\n" + objects + "}\nConnections:  {\n" + connections +
           "}\nTakes:  {\n" + takes + "}\n";
}

// "Class::Name" as binary files write object names: "Name\0\1Class".
std::string binaryName(std::string_view s) {
    // Converts only when "::" follows a non-empty run of letters. "Model::Box" becomes "Box" +
    // "\0\1" + "Model", and "Geometry::" becomes "\0\1Geometry". Strings such as "OO", "Mesh" or a
    // path containing "::" after other characters are returned unchanged.
    const size_t sep = s.find("::");
    if (sep == std::string_view::npos || sep == 0 ||
        s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") < sep)
        return std::string(s);
    return std::string(s.substr(sep + 2)) + std::string("\0\1", 2) + std::string(s.substr(0, sep));
}

// The records of a text document written as a binary one of the same version: object names in the
// binary form, numbers as L or D, arrays of doubles, bare words as one-byte values (T/Y and F/N as
// booleans, other letters as they are).
void writeRecord(FbxBinaryWriter& w, const FbxRecord& r) {
    // Depth-first: a record's values are written first, then its children, between begin and end,
    // so nesting survives. Bare words other than the four boolean letters are written as one char
    // taken from the value's integer.
    w.begin(r.name);
    for (const FbxValue& v : r.values) {
        if (v.type == 'S')
            w.str(binaryName(v.view()));
        else if (v.type == 'L')
            w.i64(v.i);
        else if (v.type == 'D')
            w.f64(v.d);
        else if (v.type == 'a') {
            std::vector<double> a;
            FbxReadArray(v, a);
            w.arr(a);
        } else if (v.view() == "T" || v.view() == "Y" || v.view() == "F" || v.view() == "N")
            w.b(v.view() == "T" || v.view() == "Y");
        else
            w.c(static_cast<char>(v.i));
    }
    for (const FbxRecord& c : r.children)
        writeRecord(w, c);
    w.end();
}

// Parses the text and rewrites its top-level records with a binary writer of the same version. The
// result is the same document, which the importer must read identically.
std::string binaryTwin(const std::string& text) {
    FbxDocumentTree tree;
    tree.bytes.assign(text.begin(), text.end());
    FbxParse(tree);
    FbxBinaryWriter w(tree.version);
    for (const FbxRecord& r : tree.root.children)
        writeRecord(w, r);
    std::vector<char> bytes = w.finish();
    return std::string(bytes.begin(), bytes.end());
}

// The parameter is true for the binary run, where each text document is converted by binaryTwin
// before import.
class FbxLegacy : public ::testing::TestWithParam<bool> { // binary?
  protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }

    // The imported scene, or null with the error text in `error`.
    FbxScene* import(const std::string& text, const char* name = "legacy.fbx") {
        // The prefix test keeps documents that are already binary, such as the bare headers in
        // BadDocumentsGiveClearErrors, unconverted in both runs.
        const bool binary = text.rfind("Kaydara FBX Binary", 0) == 0;
        const std::string bytes = GetParam() && !binary ? binaryTwin(text) : text;
        FbxImporter* importer = FbxImporter::Create(manager, "");
        importer->InitializeFromMemory(bytes.data(), bytes.size(), name);
        FbxScene* scene = FbxScene::Create(manager, "s");
        const bool ok = importer->Import(scene);
        error = ok ? "" : importer->GetStatus().GetErrorString();
        importer->Destroy();
        if (ok) {
            // Every successful import is also checked against the scene invariants. A failure
            // there is recorded, but the scene is still returned.
            EXPECT_EQ(sceneInvariantError(scene), "");
        }
        return ok ? scene : nullptr;
    }

    // Linear search by name over all nodes of the scene; returns the first match, or null.
    static FbxNode* node(FbxScene* scene, const char* name) {
        for (int i = 0; i < scene->GetNodeCount(); ++i)
            if (std::strcmp(scene->GetNode(i)->GetName(), name) == 0)
                return scene->GetNode(i);
        return nullptr;
    }

    // The one blend-shape channel of the mesh on the node Box, if it has exactly one.
    static FbxBlendShapeChannel* onlyChannel(FbxScene* scene) {
        // The node named Box is dereferenced without a check, so callers must import a Box model.
        FbxMesh* mesh = node(scene, "Box")->GetMesh();
        if (!mesh || mesh->GetDeformerCount(FbxDeformer::eBlendShape) != 1)
            return nullptr;
        auto* blend = static_cast<FbxBlendShape*>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
        return blend->GetBlendShapeChannelCount() == 1 ? blend->GetBlendShapeChannel(0) : nullptr;
    }

    FbxManager* manager = nullptr;
    std::string error;
};

// A unit square as one quad: the final -4 marks the polygon's last vertex, which is index 3. The
// second Vertices line begins with a comma and continues the first list. NodeAttributeName
// supplies the mesh's name. The "Up" property is the channel weight read in ShapesInsideTheMesh.
const char* const kBox = R"(	Model: "Model::Box", "Mesh" {
		Version: 232
		Properties60:  {
			Property: "Lcl Scaling", "Lcl Scaling", "A",2,2,2
			Property: "Up", "Number", "A+N",25
		}
		Shading: T
		Vertices: 0,0,0,1,0,0,1,1,0
		,0,1,0
		PolygonVertexIndex: 0,1,2,-4
		LayerElementMaterial: 0 {
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			Materials: 0
		}
		NodeAttributeName: "Geometry::Box_ncl1_1"
	}
)";

// Objects are named "Class::Name"; the same name in another class is another object.
TEST_P(FbxLegacy, NamedObjectsJoinedByName) {
    // The RotationOrder enum value 4 is expected to come back as eEulerZXY. GlobalSettings'
    // UnitScaleFactor of 100 is read back as the system unit scale.
    const std::string objects = std::string(R"(	Model: "Model::Root", "Null" {
		Properties60:  {
			Property: "Lcl Translation", "Lcl Translation", "A",1,2,3
			Property: "RotationOrder", "enum", "",4
		}
		TypeFlags: "Null"
	}
)") + kBox + R"(	Material: "Material::Box", "" {
		ShadingModel: "lambert"
		Properties60:  {
			Property: "DiffuseColor", "ColorRGB", "",0.25,0.5,0.75
		}
	}
	Texture: "Texture::Box", "TextureVideoClip" {
		FileName: "box.png"
		RelativeFilename: "box.png"
	}
	GlobalSettings:  {
		Properties60:  {
			Property: "UpAxis", "int", "",2
			Property: "UnitScaleFactor", "double", "",100
		}
	}
)";
    // "Model::Scene" stands for the scene root. The link from "Model::Missing" names no declared
    // object, yet the import must still succeed, and Root must keep exactly one child. The texture
    // hangs on the Model, not the material.
    const std::string connections = R"(	Connect: "OO", "Model::Root", "Model::Scene"
	Connect: "OO", "Model::Box", "Model::Root"
	Connect: "OO", "Material::Box", "Model::Box"
	Connect: "OO", "Texture::Box", "Model::Box"
	Connect: "OO", "Model::Missing", "Model::Root"
)";
    FbxScene* scene = import(document(objects, connections));
    ASSERT_TRUE(scene) << error;
    EXPECT_EQ(scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 100.0);
    FbxNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 1);
    FbxNode* parent = root->GetChild(0);
    EXPECT_STREQ(parent->GetName(), "Root");
    EXPECT_EQ(parent->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eNull);
    EXPECT_EQ(parent->LclTranslation.Get()[2], 3.0);
    EXPECT_EQ(parent->RotationOrder.Get(), eEulerZXY);
    ASSERT_EQ(parent->GetChildCount(), 1);
    FbxNode* box = parent->GetChild(0);
    EXPECT_STREQ(box->GetName(), "Box");
    EXPECT_EQ(box->LclScaling.Get()[1], 2.0);
    FbxMesh* mesh = box->GetMesh();
    ASSERT_TRUE(mesh);
    // The mesh takes its name from NodeAttributeName with the "Geometry::" prefix removed.
    EXPECT_STREQ(mesh->GetName(), "Box_ncl1_1");
    ASSERT_EQ(mesh->GetControlPointsCount(), 4);
    EXPECT_EQ(mesh->GetControlPointAt(3)[1], 1.0);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonSize(0), 4);
    ASSERT_EQ(box->GetMaterialCount(), 1);
    FbxSurfaceMaterial* material = box->GetMaterial(0);
    EXPECT_STREQ(material->GetName(), "Box");
    EXPECT_TRUE(material->Is<FbxSurfaceLambert>() && !material->Is<FbxSurfacePhong>());
    FbxProperty diffuse = material->FindProperty("DiffuseColor");
    EXPECT_EQ(diffuse.Get<FbxDouble3>()[2], 0.75);
    // The texture the file hangs on the Model colours the diffuse of its material.
    ASSERT_EQ(diffuse.GetSrcObjectCount<FbxFileTexture>(), 1);
    EXPECT_STREQ(diffuse.GetSrcObject<FbxFileTexture>(0)->GetRelativeFileName(), "box.png");
}

// 6.x files keep whole meshes as lists of plain values: here 1,200 coordinates and 400 indices, in a
// file of a few kilobytes.
TEST_P(FbxLegacy, MeshOfLongPlainValueLists) {
    std::string vertices, indices;
    for (int p = 0; p < 400; ++p) {
        // Point p is (p, 0, p % 7). Every fourth index is written as -p-1 to close a quad; for
        // example, p = 399 is written -400. That gives 100 quads, whose last vertex reads back as
        // 399.
        vertices += (p ? "," : "") + std::to_string(p) + ",0," + std::to_string(p % 7);
        indices += (p ? "," : "") + std::to_string(p % 4 == 3 ? -p - 1 : p);
    }
    const std::string objects = "\tModel: \"Model::Box\", \"Mesh\" {\n\t\tVertices: " + vertices +
                                "\n\t\tPolygonVertexIndex: " + indices + "\n\t}\n";
    FbxScene* scene = import(document(objects, "\tConnect: \"OO\", \"Model::Box\", \"Model::Scene\"\n"));
    ASSERT_TRUE(scene) << error;
    FbxMesh* mesh = node(scene, "Box")->GetMesh();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetControlPointsCount(), 400);
    EXPECT_EQ(mesh->GetControlPointAt(399)[0], 399.0);
    EXPECT_EQ(mesh->GetControlPointAt(399)[2], 399.0 - 57 * 7);
    EXPECT_EQ(mesh->GetPolygonCount(), 100);
    EXPECT_EQ(mesh->GetPolygonVertex(99, 3), 399);
}

TEST_P(FbxLegacy, DeformerOfTheModelSkinsItsMesh) {
    // In 6.x the skin connects to the Model, not to a geometry, and the cluster's link is the bone
    // connected into it. Transform translates y by -1 and TransformLink by +1, so the expected
    // mesh bind is (0,1,0) + (0,-1,0) = 0.
    const std::string objects = std::string(kBox) + R"(	Model: "Model::Bone", "LimbNode" {
		Properties60:  {
			Property: "Lcl Translation", "Lcl Translation", "A",0,1,0
		}
		TypeFlags: "Skeleton"
	}
	Deformer: "Deformer::Skin Box", "Skin" {
		Link_DeformAcuracy: 50
	}
	Deformer: "SubDeformer::Cluster Bone", "Cluster" {
		Indexes: 2,3
		Weights: 1,0.5
		Transform: 1,0,0,0,0,1,0,0,0,0,1,0,0,-1,0,1
		TransformLink: 1,0,0,0,0,1,0,0,0,0,1,0,0,1,0,1
	}
	Pose: "Pose::Bind", "BindPose" {
		PoseNode:  {
			Node: "Model::Bone"
			Matrix: 1,0,0,0,0,1,0,0,0,0,1,0,0,1,0,1
		}
	}
)";
    const std::string connections = R"(	Connect: "OO", "Model::Box", "Model::Scene"
	Connect: "OO", "Model::Bone", "Model::Scene"
	Connect: "OO", "Deformer::Skin Box", "Model::Box"
	Connect: "OO", "SubDeformer::Cluster Bone", "Deformer::Skin Box"
	Connect: "OO", "Model::Bone", "SubDeformer::Cluster Bone"
)";
    FbxScene* scene = import(document(objects, connections));
    ASSERT_TRUE(scene) << error;
    FbxNode* bone = node(scene, "Bone");
    ASSERT_TRUE(bone && bone->GetSkeleton());
    FbxMesh* mesh = node(scene, "Box")->GetMesh();
    ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
    auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_EQ(skin->GetClusterCount(), 1);
    FbxCluster* cluster = skin->GetCluster(0);
    EXPECT_EQ(cluster->GetLink(), bone);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(cluster->GetControlPointIndices()[1], 3);
    EXPECT_EQ(cluster->GetControlPointWeights()[1], 0.5);
    // Transform is stored relative to the link: the mesh's bind matrix is the identity here.
    FbxAMatrix bind;
    cluster->GetTransformMatrix(bind);
    EXPECT_NEAR(bind.GetT()[1], 0.0, 1e-12);
}

// Each take becomes an animation stack with one layer; the first is current. The key letters:
// L linear, C constant (s holds, n takes the next value), U cubic with slopes and weights.
TEST_P(FbxLegacy, TakesAndKeyLists) {
    const std::string objects = R"(	Model: "Model::Root", "Null" {
		Properties60:  {
			Property: "Lcl Translation", "Lcl Translation", "A",1,2,3
		}
	}
)";
    // Key times are in FBX ticks, where 46186158000 is one second: 23093079000 is 0.5 s,
    // 34639618500 is 0.75 s and 92372316000 is 2 s. The scale key list continues on a line that
    // starts with a comma.
    const std::string takes = R"(	Current: "Walk"
	Take: "Walk" {
		FileName: "Walk.tak"
		LocalTime: 0,46186158000
		ReferenceTime: 0,46186158000
		Model: "Model::Root" {
			Version: 1.1
			Channel: "Transform" {
				Channel: "T" {
					Channel: "X" {
						Default: 1
						KeyVer: 4005
						KeyCount: 2
						Key: 0,1,L,46186158000,3,L
					}
					Channel: "Y" {
						Default: 2
						Key: 0,0,C,s,23093079000,10,C,n,34639618500,20,C,n,46186158000,30,C,s
					}
					Channel: "Z" {
						Default: 5
					}
					LayerType: 1
				}
				Channel: "R" {
					Channel: "Z" {
						Key: 0,0,U,s,0,120,n,46186158000,90,U,s,0,0,n
					}
				}
				Channel: "S" {
					Channel: "X" {
						Key: 0,1,U,s,2,2,a,0.5,0.25,46186158000,4,U,b,-1,7,r,0.125
						,92372316000,5,L
					}
				}
			}
		}
	}
	Take: "Run" {
		LocalTime: 0,92372316000
		Model: "Model::Root" {
			Channel: "Transform" {
				Channel: "T" {
					Channel: "X" {
						Key: 0,7,L
					}
				}
			}
		}
	}
)";
    FbxScene* scene = import(document(objects, R"(	Connect: "OO", "Model::Root", "Model::Scene"
)",
                                      takes));
    ASSERT_TRUE(scene) << error;
    ASSERT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 2);
    FbxAnimStack* walk = scene->GetCurrentAnimationStack();
    ASSERT_TRUE(walk);
    EXPECT_STREQ(walk->GetName(), "Walk");
    EXPECT_EQ(walk->GetMemberCount<FbxAnimLayer>(), 1);
    const FbxTakeInfo* info = scene->GetTakeInfo("Walk");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mLocalTimeSpan.GetStop().Get(), 46186158000LL);
    FbxNode* root = node(scene, "Root");
    struct {
        double at;
        int component;
        double expect;
    } translation[] = {
        {0.5, 0, 2.0},  {0.25, 1, 0.0}, {0.6, 1, 20.0}, // held, then the next key's value
        {0.8, 1, 30.0}, {0.5, 2, 5.0},                  // an unkeyed channel keeps its default
    };
    for (const auto& c : translation)
        EXPECT_NEAR(root->LclTranslation.EvaluateValue(seconds(c.at))[c.component], c.expect, 1e-4)
            << "T" << c.component << " at " << c.at;
    // Hermite from 0 (slope 0) to 90 (slope 120/s) over one second, at its middle: 45 - 120/8.
    EXPECT_NEAR(root->LclRotation.EvaluateValue(seconds(0.5))[2], 30.0, 1e-4);
    FbxAnimLayer* layer = walk->GetMember<FbxAnimLayer>(0);
    FbxAnimCurve* scale = root->LclScaling.GetCurve(layer, "X");
    ASSERT_TRUE(scale);
    ASSERT_EQ(scale->KeyGetCount(), 3);
    EXPECT_EQ(scale->KeyGetValue(1), 4.0f);
    EXPECT_EQ(scale->KeyGetTime(2).Get(), 92372316000LL);
    EXPECT_EQ(scale->KeyGetInterpolation(2), FbxAnimCurveDef::eInterpolationLinear);
    const FbxAnimCurveKey& first = scale->KeyGet(0);
    const FbxAnimCurveKey& second = scale->KeyGet(1);
    // The first scale key carries slopes 2 and 2 and weights 0.5 and 0.25 ('a'), so both sides are
    // weighted. Weights are stored packed as ten-thousandths: 5000 and 2500.
    EXPECT_EQ(first.data[0], 2.0f);
    EXPECT_EQ((first.flags & FbxAnimCurveDef::eWeightedAll), FbxAnimCurveDef::eWeightedAll);
    uint32_t packed;
    std::memcpy(&packed, &first.data[2], 4);
    EXPECT_EQ(packed & 0xFFFF, 5000u);
    EXPECT_EQ(packed >> 16, 2500u);
    // The second key is broken ('b') with slopes -1 and 7. Its 'r' weight of 0.125 is right-side
    // only, packed as 1250.
    EXPECT_EQ(second.data[1], 7.0f);
    EXPECT_EQ((second.flags & FbxAnimCurveDef::eTangentBreak), FbxAnimCurveDef::eTangentBreak);
    EXPECT_EQ((second.flags & FbxAnimCurveDef::eWeightedAll), FbxAnimCurveDef::eWeightedRight);
    std::memcpy(&packed, &second.data[2], 4);
    EXPECT_EQ(packed & 0xFFFF, 1250u);

    FbxAnimStack* run =
        static_cast<FbxAnimStack*>(scene->GetSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), 1));
    EXPECT_STREQ(run->GetName(), "Run");
    scene->SetCurrentAnimationStack(run);
    EXPECT_EQ(root->LclTranslation.EvaluateValue(seconds(0.5))[0], 7.0);
}

// A channel's Pre- and Post-Extrapolation records carry on its curve past its keys, as in 7.x files:
// X rises linearly from 0 at frame 1 to 23 at frame 24 and repeats after that (holds before); Y keeps
// its slope, 10 per second, before its first key.
TEST_P(FbxLegacy, ChannelsKeepTheirExtrapolation) {
    // X's first key is at frame 1, 1924423250 ticks. Repeating the 23-frame span, frame 1000 maps
    // to frame 11 and value 10, matching 1000 % 23 - 1. Y has no Post-Extrapolation record, so at
    // frame 30 it holds its last value of 10.
    const std::string takes = R"(	Take: "Take 001" {
		Model: "Model::Root" {
			Channel: "Transform" {
				Channel: "T" {
					Channel: "X" {
						Key: 1924423250,0,L,46186158000,23,L
						Pre-Extrapolation:  {
							Type: C
							Repetition: -1
						}
						Post-Extrapolation:  {
							Type: R
							Repetition: -1
						}
					}
					Channel: "Y" {
						Key: 0,0,L,46186158000,10,L
						Pre-Extrapolation:  {
							Type: K
							Repetition: -1
						}
					}
				}
			}
		}
	}
)";
    FbxScene* scene = import(document("\tModel: \"Model::Root\", \"Null\" {\n\t}\n",
                                      "\tConnect: \"OO\", \"Model::Root\", \"Model::Scene\"\n", takes));
    ASSERT_TRUE(scene) << error;
    FbxNode* root = node(scene, "Root");
    struct {
        double frame;
        int component;
        double expect;
    } cases[] = {
        {25, 0, 1.0},  {36, 0, 12.0}, {1000, 0, 1000 % 23 - 1}, {-12, 0, 0.0}, // X: repeats, holds before
        {-24, 1, -10}, {30, 1, 10.0},                                         // Y: on along its slope
    };
    for (const auto& c : cases)
        EXPECT_NEAR(root->LclTranslation.EvaluateValue(seconds(c.frame / 24))[c.component], c.expect, 1e-4)
            << "T" << c.component << " at frame " << c.frame;
}

// Targets kept inside the mesh become a blend shape whose channel weight is the property of the
// target's name, animated in the take.
TEST_P(FbxLegacy, ShapesInsideTheMesh) {
    std::string box = kBox;
    // The shape goes inside the Box model, before NodeAttributeName. Its Vertices are offsets for
    // points 2 and 3, so point 3 becomes (0,1,0) + (0,0,0.5).
    box.insert(box.find("\t\tNodeAttributeName"), R"(		Shape: "Up" {
			Indexes: 2,3
			Vertices: 0,0,1,0,0,0.5
			Normals: 0,0,0,0,0,0
		}
)");
    // Flat cubic keys from 0 to 100 over one second are symmetric, so the curve reads 50 at 0.5 s.
    // Default 25 is the static weight.
    const std::string takes = R"(	Take: "Take 001" {
		Model: "Model::Box" {
			Channel: "Up" {
				Default: 25
				Key: 0,0,U,s,0,0,n,46186158000,100,U,s,0,0,n
			}
		}
	}
)";
    FbxScene* scene = import(document(box, "\tConnect: \"OO\", \"Model::Box\", \"Model::Scene\"\n", takes));
    ASSERT_TRUE(scene) << error;
    FbxBlendShapeChannel* channel = onlyChannel(scene);
    ASSERT_TRUE(channel);
    EXPECT_STREQ(channel->GetName(), "Up");
    EXPECT_EQ(channel->DeformPercent.Get(), 25.0);
    EXPECT_NEAR(channel->DeformPercent.EvaluateValue(seconds(0.5)), 50.0, 1e-4);
    ASSERT_EQ(channel->GetTargetShapeCount(), 1);
    FbxShape* shape = channel->GetTargetShape(0);
    EXPECT_EQ(shape->GetControlPointAt(3)[2], 0.5);
    EXPECT_EQ(shape->GetControlPointAt(3)[1], 1.0);
    EXPECT_EQ(shape->GetControlPointAt(0)[2], 0.0);
}

// FBX 7.1 keeps targets inside the mesh too; the animated property of the target's name is on the mesh.
TEST_P(FbxLegacy, ShapesInsideAVersion71Mesh) {
    // The 7.1 objects are joined by id. The curve node 40 drives the mesh's "Up" property, and
    // curve 41 its "d|Up" channel. In the binary run this text is converted too, with version
    // 7100.
    const std::string text = R"(; FBX 7.1.0 project file
FBXHeaderExtension:  {
	FBXVersion: 7100
}
Objects:  {
	Geometry: 10, "Geometry::", "Mesh" {
		Properties70:  {
			P: "Up", "Number", "", "A+",25
		}
		Vertices: *12 {
			a: 0,0,0,1,0,0,1,1,0,0,1,0
		}
		PolygonVertexIndex: *4 {
			a: 0,1,2,-4
		}
		Shape: "Up" {
			Indexes: *2 { a: 2,3 }
			Vertices: *6 { a: 0,0,1,0,0,0.5 }
		}
	}
	Model: 20, "Model::Box", "Mesh" {
	}
	AnimationStack: 30, "AnimStack::Take 001", "" {
	}
	AnimationLayer: 31, "AnimLayer::BaseLayer", "" {
	}
	AnimationCurveNode: 40, "AnimCurveNode::Up", "" {
		Properties70:  {
			P: "d|Up", "Number", "", "A",25
		}
	}
	AnimationCurve: 41, "AnimCurve::", "" {
		KeyTime: *2 { a: 0,46186158000 }
		KeyValueFloat: *2 { a: 0,100 }
		KeyAttrFlags: *1 { a: 4 }
		KeyAttrDataFloat: *4 { a: 0,0,0,0 }
		KeyAttrRefCount: *1 { a: 2 }
	}
}
Connections:  {
	C: "OO",20,0
	C: "OO",10,20
	C: "OO",31,30
	C: "OO",40,31
	C: "OP",40,10, "Up"
	C: "OP",41,40, "d|Up"
}
)";
    FbxScene* scene = import(text);
    ASSERT_TRUE(scene) << error;
    FbxBlendShapeChannel* channel = onlyChannel(scene);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->DeformPercent.Get(), 25.0);
    EXPECT_NEAR(channel->DeformPercent.EvaluateValue(seconds(0.5)), 50.0, 1e-4);
    ASSERT_EQ(channel->GetTargetShapeCount(), 1);
    EXPECT_EQ(channel->GetTargetShape(0)->GetControlPointAt(2)[2], 1.0);
}

TEST_P(FbxLegacy, BadDocumentsGiveClearErrors) {
    // In the binary run, returns a 40-byte header: the 23-byte magic, then the version in host
    // byte order at byte 23, then zeros. In the text run, returns an empty text document of that
    // version.
    auto versioned = [&](uint32_t version) {
        if (!GetParam())
            return document("", "", "", static_cast<int>(version));
        std::string header(40, '\0');
        std::memcpy(&header[0], "Kaydara FBX Binary  \0\x1a\0", 23);
        std::memcpy(&header[23], &version, 4);
        return header;
    };
    // A single Visibility channel on Model A whose Key line is the given text. No connections are
    // needed, because the key list must be rejected in either case.
    auto keyed = [](const char* keys) {
        return document(
            "\tModel: \"Model::A\", \"Null\" {\n\t}\n", "",
            std::string("\tTake: \"T\" {\n\t\tModel: \"Model::A\" {\n\t\t\tChannel: \"Visibility\" {\n"
                        "\t\t\t\tKey: ") +
                keys + "\n\t\t\t}\n\t\t}\n\t}\n");
    };
    struct {
        const char* name;
        std::string bytes;
        const char* expect;
    } cases[] = {
        {"older", versioned(5800),
         GetParam() ? "old.fbx: binary FBX older than 6.0 (header version 5800) is not supported"
                    : "old.fbx: text FBX 5.x (version 5800) is not supported"},
        {"newer", versioned(8000),
         GetParam() ? "old.fbx: binary FBX 8.x (version 8000) is not supported"
                    : "old.fbx: text FBX 8.x (version 8000) is not supported"},
        {"key without value", keyed("0,1,L,46186158000"), "lacks a key's time and value"},
        {"unknown interpolation", keyed("0,1,Q"), "unknown interpolation 'Q'"},
        {"cubic key cut short", keyed("0,1,U,s,0,0,n,5,L"), "without its next key's time and value"},
        {"keys out of order", keyed("46186158000,1,L,0,2,L"), "not in order"},
        {"cluster past the mesh",
         document(std::string(kBox) +
                      "\tDeformer: \"Deformer::S\", \"Skin\" {\n\t}\n"
                      "\tDeformer: \"SubDeformer::C\", \"Cluster\" {\n\t\tIndexes: 4\n\t\tWeights: 1\n\t}\n",
                  "\tConnect: \"OO\", \"Deformer::S\", \"Model::Box\"\n"
                  "\tConnect: \"OO\", \"SubDeformer::C\", \"Deformer::S\"\n"),
         "cluster 'C' refers to control point 4 of 4"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(import(c.bytes, "old.fbx")) << c.name;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
    }
}

// The empty prefix and the name generator give the test names a Text or Binary suffix.
INSTANTIATE_TEST_SUITE_P(, FbxLegacy, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Binary" : "Text";
                         });

} // namespace
